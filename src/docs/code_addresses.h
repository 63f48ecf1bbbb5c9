#pragma once
// The code addresses that the run-time error report shows for the companion documents: one
// stable value per call site, so that a report tells the failing operation apart.
#include "platform/file_layer.h"

namespace orv::docs::code_address {

inline constexpr u16 kSegment = 0x0004;

// The document viewer.
inline constexpr platform::CodeAddress kDocumentEndTest{kSegment, 0x0012};
inline constexpr platform::CodeAddress kDocumentReadLine{kSegment, 0x002A};
inline constexpr platform::CodeAddress kDocumentClose{kSegment, 0x0051};

// The copy.
inline constexpr platform::CodeAddress kCopyCreate{kSegment, 0x0107};
inline constexpr platform::CodeAddress kCopyRead{kSegment, 0x0139};
inline constexpr platform::CodeAddress kCopyWrite{kSegment, 0x0152};
inline constexpr platform::CodeAddress kCopyShortWrite{kSegment, 0x0160};
inline constexpr platform::CodeAddress kCopyCloseSource{kSegment, 0x01A4};
inline constexpr platform::CodeAddress kCopyCloseDestination{kSegment, 0x01B0};

}  // namespace orv::docs::code_address
