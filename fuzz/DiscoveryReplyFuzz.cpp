// Feeds arbitrary bytes to the readers of the replies that discovery
// takes apart: the vessel list, the engine position and model of "*IDN?",
// and the block label built from a type code read out of a reply. Each
// must stay in its range: a vessel mask of the eight known bits, set only
// by a reply that names them; a position of 0 to 4; a label that fits the
// block table's field.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "frontend/link/Discovery.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/state/BlockTable.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);

  const std::uint32_t mask = calvex::VesselMaskFromReply(reply);
  Check(mask <= 0xFF);
  Check(mask == 0 || reply.find(',') != std::string_view::npos);

  const int position = calvex::EnginePosition(reply);
  Check(position >= 0 && position <= 4);
  const std::string_view model = calvex::ModelName(reply);
  Check(model.empty() || (model.data() >= reply.data() &&
                          model.data() + model.size() <= reply.data() + reply.size()));
  Check(model.find(',') == std::string_view::npos);

  const int code = calvex::ReplyWholeNumber(reply);
  for (int bay = 1; bay <= calvex::kMaxBlocks; ++bay) {
    for (int block_position = 0; block_position <= 2; ++block_position) {
      Check(calvex::BlockLabel(bay, code, block_position).size() < calvex::kLabelSize);
      const int wells = calvex::BlockWellCount(code, block_position, -7);
      Check(wells == -7 || (wells >= 0 && wells <= 384));
    }
    const int shown = calvex::BayNumber(bay, position, true);
    Check(shown >= 1 && shown <= calvex::kMaxBlocks);
  }
  return 0;
}
