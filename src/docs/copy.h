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

// Copies one file block by block through the WorkArea into the destination directory (a prefix
// ending in its separator), under the name of the file actually opened (its own case, its alias);
// the copy gets its source's date and time. The copy is written aside and takes its name only
// when it is whole, so an unfinished copy never passes for one and never costs the old file.
void CopyFile(platform::Machine& pc, CopyBuffer buffer, std::string_view from, std::string_view destination);

}  // namespace orv::docs
