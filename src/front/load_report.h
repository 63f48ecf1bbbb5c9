#pragma once
// The line that tells the user why an image could not be shown, and the host's word on it.
#include "platform/machine.h"

namespace orv::front {

// Shift-JIS, without the line end.
inline constexpr std::string_view kNotPiMessage = "Pi\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";  // Piではありません
inline constexpr std::string_view kNot16ColoursMessage =  // 256色はサポートしていません
    "256\x90\x46\x82\xCD\x83T\x83|\x81[\x83g\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
inline constexpr std::string_view kErrorMessage =  // エラーが発生しました, then the code
    "\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// The message for a LoadImage result other than 0, and CR LF.
void ReportLoadFailure(platform::Machine& pc, i16 code);

// The lines for the host's standard error, in English, naming the file as the host does: the
// failed load of `path` ("pics/b.pi: not a Pi file"), and a pattern that found nothing.
void ReportLoadFailureToHost(platform::Machine& pc, std::string_view path, i16 code);
void ReportNoMatch(platform::Machine& pc, std::string_view pattern);
// A picture shown whose file ended before it did: the screen shows what there was, as on DOS;
// the host's line says how many lines were whole.
void ReportCutPicture(platform::Machine& pc, std::string_view path);
// A pattern's folder (with its last separator) that does not exist.
void ReportNoFolder(platform::Machine& pc, std::string_view folder);

}  // namespace orv::front
