#pragma once
// Copying the shown image and its document into a directory asked for once.
#include "platform/machine.h"

namespace orv::docs {

// The WorkArea lent to the copy as its transfer buffer: its start and size in paragraphs.
struct CopyBuffer {
  u16 work_area;
  u16 work_paragraphs;
};

// Asks for CopyDestination when it is empty, then copies the image and its document.
void CopyImageAndDocument(platform::Machine& pc, PathString& CopyDestination, CopyBuffer buffer,
                          std::string_view path);

// Copies one file block by block through the WorkArea; the copy gets its source's date and time.
void CopyFile(platform::Machine& pc, CopyBuffer buffer, std::string_view from, std::string_view to);

}  // namespace orv::docs
