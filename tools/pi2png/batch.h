#pragma once
// A run over many pictures: the inputs and folders named, the output of each, the collisions
// between them, N conversions at a time, one line per failure, and a progress line.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pi2png/png_output.h"
#include "safe_output/output_target.h"

namespace orv::pi2png {

struct BatchRequest {
  std::vector<std::string> inputs;   // files and folders, as given
  bool recursive = false;            // -r
  std::optional<std::string> folder; // -d DIR
  std::optional<std::string> output; // -o FILE: one input only
  bool force = false;                // -f
  int jobs = 1;                      // -j
  bool quiet = false;                // -q
  bool progress = false;             // standard error is a terminal
  PngSettings png;
};

// One picture to convert, or why it cannot be.
struct BatchItem {
  std::string input;
  std::string output;
  std::string problem;  // set before any conversion: a collision, a folder not made
  std::optional<safe_output::Target> output_target;  // what the plan found at the output's name
};

// The pictures of the request in order, with their outputs or why they cannot be converted
// (a name that does not exist, a collision).
std::vector<BatchItem> PlanBatch(const BatchRequest& request);

// Converts every picture; the lines for standard error go to `errors`. Returns the exit status:
// 0 when every picture converted, 1 otherwise.
int RunBatch(const BatchRequest& request, std::FILE* errors);

// Called from a signal handler: removes the temporary files being written.
void RemoveTemporaryFiles();

}  // namespace orv::pi2png
