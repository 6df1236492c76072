// Drives a small CircularFifo with a sequence of operations taken from the
// input and holds every answer against a plain double-ended queue of bytes.
// Any disagreement aborts.
//
// Input: the first byte chooses the capacity (0 to 31). Then each operation
// is one byte (the operation in its low 3 bits) followed by a length byte;
// written bytes are numbered so that every byte in the ring is traceable,
// and find patterns are cut out of the held bytes (or taken from the input)
// so that they occur often.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "utilities/StructuralUtils/CircularFifo.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  std::uint8_t Next() { return position_ < size_ ? data_[position_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The held bytes answer what a peek of everything answers.
void CheckContents(CircularFifo& fifo, const std::deque<std::uint8_t>& model) {
  Check(fifo.Used() == model.size());
  Check(fifo.FreeSpace() == fifo.Capacity() - model.size());
  std::vector<std::uint8_t> held(model.size());
  Check(fifo.Peek(held.data(), static_cast<std::uint32_t>(held.size())) == 1);
  Check(std::equal(held.begin(), held.end(), model.begin(), model.end()));
}

std::int64_t ModelFind(const std::deque<std::uint8_t>& model,
                       const std::vector<std::uint8_t>& pattern) {
  if (pattern.empty()) {
    return -1;
  }
  const auto found = std::search(model.begin(), model.end(), pattern.begin(), pattern.end());
  return found == model.end() ? -1 : found - model.begin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  const std::uint32_t capacity = input.Next() % 32u;
  CircularFifo fifo(capacity);
  Check(fifo.Error().Code() == 0);
  std::deque<std::uint8_t> model;
  std::uint8_t next_byte = 0;

  while (!input.Empty()) {
    const std::uint8_t op = input.Next();
    const std::uint32_t n = input.Next() % (capacity + 4u);
    fifo.Error().Clear();
    const bool too_few = n > model.size();
    std::vector<std::uint8_t> buffer(n);

    switch (op & 7u) {
      case 0: {  // write
        for (std::uint8_t& byte : buffer) {
          byte = next_byte++;
        }
        const bool fits = n <= capacity - model.size();
        Check(fifo.Write(buffer.data(), n) == (fits ? 1 : 0));
        if (fits) {
          model.insert(model.end(), buffer.begin(), buffer.end());
          Check(fifo.Error().Code() == 0);
        } else {
          Check(fifo.Error().Code() == CircularFifo::kNoRoom);
        }
        break;
      }
      case 1:    // read
      case 2: {  // peek
        const bool read = (op & 7u) == 1;
        const int result = read ? fifo.Read(buffer.data(), n) : fifo.Peek(buffer.data(), n);
        Check(result == (too_few ? 0 : 1));
        if (too_few) {
          Check(fifo.Error().Code() == CircularFifo::kTooFewBytes);
          break;
        }
        Check(std::equal(buffer.begin(), buffer.end(), model.begin()));
        if (read) {
          model.erase(model.begin(), model.begin() + n);
        }
        break;
      }
      case 3:  // skip
        Check(fifo.Skip(n) == (too_few ? 0 : 1));
        if (too_few) {
          Check(fifo.Error().Code() == CircularFifo::kTooFewBytes);
        } else {
          model.erase(model.begin(), model.begin() + n);
        }
        break;
      case 4:    // find a pattern cut out of the held bytes
      case 5: {  // find a pattern taken from the input
        std::vector<std::uint8_t> pattern;
        if ((op & 7u) == 4) {
          const std::size_t start = model.empty() ? 0 : input.Next() % model.size();
          const std::size_t length = std::min<std::size_t>(n, model.size() - start);
          pattern.assign(model.begin() + static_cast<std::ptrdiff_t>(start),
                         model.begin() + static_cast<std::ptrdiff_t>(start + length));
          // The top bits of op sometimes spoil the last byte.
          if (!pattern.empty() && (op & 0x80u) != 0) {
            pattern.back() = static_cast<std::uint8_t>(pattern.back() ^ (op >> 3));
          }
        } else {
          for (std::uint32_t i = 0; i < n; ++i) {
            pattern.push_back(input.Next());
          }
        }
        const auto m = static_cast<std::uint32_t>(pattern.size());
        const std::int64_t found = fifo.Find(pattern.data(), m);
        if (m > 0 && m > model.size()) {
          Check(found == -1 && fifo.Error().Code() == CircularFifo::kTooFewBytes);
        } else {
          Check(found == ModelFind(model, pattern));
          Check(fifo.Error().Code() == 0);
        }
        break;
      }
      case 6:  // reset
        fifo.Reset();
        model.clear();
        break;
      default:  // check everything held
        break;
    }
    CheckContents(fifo, model);
  }
  return 0;
}
