#pragma once
// An image's companion document, shown page by page on the text screen.
#include "platform/machine.h"

namespace orv::docs {

void ShowDocument(platform::Machine& pc, std::string_view document_name);

}  // namespace orv::docs
