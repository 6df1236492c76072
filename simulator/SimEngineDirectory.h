#pragma once

#include <cstddef>
#include <string>

class SimEngine;

// The engines as the control commands reach them: by link and unit, with the
// path of each link. The simulator is one; a test of the commands brings a
// small one of its own, so that the commands run without links or a socket.
// Links count in the order of the configuration, from 0.
class SimEngineDirectory {
 public:
  virtual ~SimEngineDirectory() = default;

  virtual std::size_t LinkCount() const = 0;
  // The path the link is made at; empty for a link that does not exist.
  virtual std::string LinkPath(std::size_t link_index) const = 0;
  // The engine with this unit on the link, its model brought up to the
  // current simulated time; nullptr when there is none.
  virtual SimEngine* Engine(std::size_t link_index, int unit) = 0;
};
