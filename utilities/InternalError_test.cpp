/*
 * Checks InternalError: the text Set formats for each origin and the length it returns, how Chain
 * stacks one line per layer (even into itself), the 1023-character cut, FileNameOf on both
 * separators and null, and Clear.
 */
#include "utilities/InternalError.h"

#include <gtest/gtest.h>

#include <string>

TEST(InternalError, SetFormatsCodeFileAndLine) {
  struct Case {
    std::uint32_t code;
    InternalError::Origin origin;
    const char* expected;
  };
  // Both cases share the file and line, so only the header and code differ; Set's return must
  // equal the expected text's length.
  const Case cases[] = {
      {4, InternalError::Origin::kInternal, "Error Code:4:fifo.cpp 17"},
      {2, InternalError::Origin::kExternal, "External Error:2:fifo.cpp 17"},
  };
  for (const Case& c : cases) {
    InternalError error;
    const std::uint32_t length = error.Set(c.code, "fifo.cpp", 17, c.origin);
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_STREQ(error.Text(), c.expected);
    EXPECT_EQ(length, std::string(c.expected).size());
  }
}

TEST(InternalError, ChainPutsEachLayerUnderTheFirst) {
  InternalError medium;
  medium.Set(41, "a.cpp", 10);
  InternalError network;
  EXPECT_EQ(network.Chain(medium, "b", 20), 41u);
  EXPECT_EQ(network.Code(), 41u);
  EXPECT_EQ(std::string(network.Text()), std::string(medium.Text()) + "\nb 20");

  InternalError transport;
  transport.Chain(network, "c.cpp", 30);
  EXPECT_STREQ(transport.Text(), "Error Code:41:a.cpp 10\nb 20\nc.cpp 30");
}

TEST(InternalError, ChainIntoItselfKeepsItsOwnText) {
  InternalError error;
  error.Set(7, "x.cpp", 1);
  // Chain reads other.Text() before Store overwrites it, so the record's own line survives once,
  // neither doubled nor lost.
  error.Chain(error, "y.cpp", 2);
  EXPECT_STREQ(error.Text(), "Error Code:7:x.cpp 1\ny.cpp 2");
}

TEST(InternalError, TextIsCutAt1023CharactersAndStaysTerminated) {
  const std::string long_name(2000, 'n');
  InternalError error;
  // "Error Code:1:" plus 2000 n's exceeds the capacity, so Set returns 1023, not the full length.
  EXPECT_EQ(error.Set(1, long_name.c_str(), 5), 1023u);
  EXPECT_EQ(std::string(error.Text()).size(), 1023u);

  InternalError chained;
  // Each pass chains a text already at 1023 characters, so every Store cuts again and the length
  // never grows past 1023.
  for (int layer = 0; layer < 200; ++layer) {
    chained.Chain(error, "layer.cpp", layer);
    error = chained;
  }
  EXPECT_EQ(std::string(chained.Text()).size(), 1023u);
}

TEST(InternalError, FileNameOfTakesThePartAfterTheLastSeparator) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\src\\utilities\\fifo.cpp", "fifo.cpp"},
      {"/work/utilities/fifo.cpp", "fifo.cpp"},
      {"mixed\\dir/name.h", "name.h"},
      {"plain.cpp", "plain.cpp"},
      {"ends/", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(InternalError::FileNameOf(c.path), c.name) << (c.path ? c.path : "null");
  }
}

TEST(InternalError, ClearForgetsCodeAndText) {
  InternalError error;
  error.Set(9, "f.cpp", 3);
  error.Clear();
  EXPECT_EQ(error.Code(), 0u);
  EXPECT_STREQ(error.Text(), "");
}
