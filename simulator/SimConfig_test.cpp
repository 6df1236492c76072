/*
 * Runs SimConfig::Parse on whole configuration texts. One text sets every key, and a table of
 * faulty texts each checks the start of its message, including the line it names. One text sits at
 * the answer length limits, and Load is tried on a path that cannot be opened. Together the fault
 * rows pin down which line each section-end check reports, whether the section's own line or the
 * key that caused the fault.
 */
#include "simulator/SimConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SimConfigTest, ReadsLinksEnginesAndDefaults) {
  // The text mixes CR LF and LF endings, # and ; comments, and mixed-case section names and keys,
  // so one pass covers line splitting and case folding.
  const char* text =
      "# bays\r\n"
      "[Simulator]\n"
      "speed = 2.5\n"
      "control = /tmp/x.sock\n"
      "\n"
      "[link]\n"
      "KIND = multidrop\n"
      "path = /tmp/sim/COM1\n"
      "baud = 0\n"
      "[engine]\n"
      "unit = 1\n"
      "[engine]\n"
      "unit = 3\n"
      "blocks = 2\n"
      "type = 5\n"
      "model = ZRV-220\n"
      "position = C\n"
      "software = 4.0A\n"
      "serial = SN77\n"
      "lid = none\n"
      "lidtype = 1\n"
      "vessels = Thin , Mass\n"
      "volume = 9.5\n"
      "minvol = 5\n"
      "maxvol = 13\n"
      "probe = YES\n"
      "gradient = no\n"
      "; a USB entry\n"
      "[link]\n"
      "kind = usb\n"
      "path = /tmp/sim/usb/0\n"
      "[engine]\n"
      "unit = 1\n";
  SimConfig config;
  std::string message;
  // ASSERT stops the test on a parse failure and prints the message.
  ASSERT_TRUE(SimConfig::Parse(text, &config, &message)) << message;
  EXPECT_DOUBLE_EQ(config.speed, 2.5);
  EXPECT_EQ(config.control_path, "/tmp/x.sock");
  ASSERT_EQ(config.links.size(), 2u);
  EXPECT_EQ(config.links[0].kind, LinkKind::kMultiDrop);
  EXPECT_EQ(config.links[0].path, "/tmp/sim/COM1");
  EXPECT_EQ(config.links[0].baud, 0u);
  ASSERT_EQ(config.links[0].engines.size(), 2u);

  // The first engine sets only its unit, so its other fields show the EngineConfig defaults.
  const EngineConfig& plain = config.links[0].engines[0];
  EXPECT_EQ(plain.unit, 1);
  EXPECT_EQ(plain.blocks, 1);
  EXPECT_EQ(plain.type, 10);
  EXPECT_EQ(plain.model, "ZRV-200");
  EXPECT_EQ(plain.lid, "CLOSED");
  EXPECT_EQ(plain.vessels, (std::vector<std::string>{"Plate", "Tubes"}));
  EXPECT_FALSE(plain.probe);

  const EngineConfig& full = config.links[0].engines[1];
  EXPECT_EQ(full.blocks, 2);
  EXPECT_EQ(full.type, 5);
  EXPECT_EQ(full.model, "ZRV-220");
  EXPECT_EQ(full.position, 'C');
  EXPECT_EQ(full.software, "4.0A");
  EXPECT_EQ(full.serial, "SN77");
  EXPECT_EQ(full.lid, "NONE");
  EXPECT_EQ(full.lid_type, 1);
  EXPECT_EQ(full.vessels, (std::vector<std::string>{"Thin", "Mass"}));
  EXPECT_DOUBLE_EQ(full.volume, 9.5);
  EXPECT_TRUE(full.probe);

  EXPECT_EQ(config.links[1].kind, LinkKind::kUsb);
  // The usb link gives no baud, so it keeps the default of 9600.
  EXPECT_EQ(config.links[1].baud, 9600u);
  EXPECT_EQ(config.links[1].engines.size(), 1u);
}

TEST(SimConfigTest, RefusesBadInputWithItsLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "1: no [link] section"},
      {"speed = 2\n", "1: key 'SPEED' outside a section"},
      {"[sim]\n", "1: unknown section [SIM]"},
      {"[link\n", "1: a section name must be written [name]"},
      {"[engine]\nunit = 1\n", "1: an [engine] section before any [link] section"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n", "1: link without engines"},
      {"[link]\npath = /tmp/p\n[engine]\nunit = 1\n", "1: link without a kind"},
      {"[link]\nkind = port\n[engine]\nunit = 1\n", "1: link without a path"},
      {"[link]\nkind = serial\n", "2: kind must be multidrop, port or usb"},
      {"[link]\nkind = usb\nkind = usb\n", "3: key 'KIND' appears twice in this section"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 9\n",
       "5: unit 9 is out of range (1 to 8)"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1.5\n",
       "5: unit must be a whole number"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nblocks = 2\n",
       "4: engine without a unit"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 2\n[engine]\nunit = 2\n",
       "6: unit 2 used twice on its link"},
      {"[link]\nkind = port\npath = /tmp/p\n[engine]\nunit = 1\n[engine]\nunit = 2\n",
       "1: a port or usb link carries exactly one engine"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nblocks = 3\n",
       "6: blocks 3 is out of range (1 to 2)"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nvessels = Plate, Cup\n",
       "6: unknown vessel 'Cup'"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nmodel = A,B\n",
       "6: model may hold only printable characters"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nvolume = 500\n",
       "4: volume is outside minvol to maxvol"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nprobe = maybe\n",
       "6: probe must be yes or no"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\ncolour = red\n",
       "6: unknown key 'COLOUR' in [engine]"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\nnonsense\n",
       "6: expected key = value"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\n"
       "[link]\nkind = port\npath = /tmp/p\n",
       "8: path /tmp/p is used by another link"},
      {"[link]\nkind = multidrop\nbaud = -1\n", "3: baud -1 is out of range (0 to 115200)"},
      {"[link]\nkind = multidrop\nbaud = fast\n", "3: baud must be a whole number"},
      // Answers longer than the front end reads: the identification (49
      // characters here) at the last key that made it, the vessels (55) at
      // their own line.
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\n"
       "software = 3.2K-ABC\nmodel = ZRV-200-XXXXXXXXXXXX\nvolume = 20\n",
       "7: the identification answer DI ZIDOZERI,ZRV-200-XXXXXXXXXXXX,A-10001,3.2K-ABC has 49 "
       "characters; the front end reads 48 at most"},
      {"[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\n"
       "vessels = Plate, Tubes, Thin, Thick, Singl, Doubl, Mass\n",
       "6: the vessels answer 7,\"Plate\",\"Tubes\",\"Thin\",\"Thick\",\"Singl\",\"Doubl\",\"Mass\" "
       "has 55 characters; the front end reads 50 at most"},
      {"[simulator]\nspeed = 0\n", "2: speed must be a number above 0"},
      {"[simulator]\n[simulator]\n", "2: a second [simulator] section"},
  };
  for (const Case& c : cases) {
    SimConfig config;
    std::string message;
    EXPECT_FALSE(SimConfig::Parse(c.text, &config, &message)) << c.text;
    // rfind with position 0 gives 0 only when the message starts with the expected text, so each
    // row needs only a prefix.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << "got: " << message << "\nfor: " << c.text;
  }
}

TEST(SimConfigTest, AcceptsTheLongestAnswersTheFrontEndReads) {
  SimConfig config;
  std::string message;
  ASSERT_TRUE(SimConfig::Parse("[link]\nkind = multidrop\npath = /tmp/p\n[engine]\nunit = 1\n"
                               "model = ZRV-200-XXXXXXXXXXXX\nsoftware = 3.2K-AB\n"
                               "vessels = Plate, Tubes, Thick, Singl, Doubl, 384-A\n",
                               &config, &message))
      << message;
  const EngineConfig& engine = config.links[0].engines[0];
  // With the 20-character model and the 7-character software, 12 + 20 + 1 + 7 + 1 + 7 gives
  // exactly 48, so the limit is inclusive. The vessels answer comes to 49 of its 50.
  EXPECT_EQ(IdentificationReply(engine).size(), kMaxIdentificationChars);
  EXPECT_EQ(VesselsReply(engine), "6,\"Plate\",\"Tubes\",\"Thick\",\"Singl\",\"Doubl\",\"384-A\"");
}

TEST(SimConfigTest, LoadNamesTheFile) {
  SimConfig config;
  std::string message;
  // The file cannot be opened, so the message holds the path and no line number.
  EXPECT_FALSE(SimConfig::Load("/nonexistent/sim.cfg", &config, &message));
  EXPECT_EQ(message, "/nonexistent/sim.cfg: cannot be read");
}

}  // namespace
