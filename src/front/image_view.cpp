#include "front/image_view.h"

#include "display/line_output.h"
#include "display/scrolling.h"
#include "docs/copy.h"
#include "docs/document_viewer.h"
#include "front/column_refresh.h"
#include "front/file_names.h"
#include "front/load_report.h"
#include "pi/work_area.h"

namespace orv::front {
namespace {

// The screen shows display columns column to column + 39.
constexpr i16 kLastScreenColumn = 39;

bool IsKey(u8 key, char letter) {
  return key == static_cast<u8>(letter) || key == static_cast<u8>(letter - 'A' + 'a');
}

bool KeepsWaiting(u8 key) {
  return key == view_key::kNone || key == view_key::kUp || key == view_key::kDown || key == view_key::kLeft ||
         key == view_key::kRight;
}

using Naming = platform::Machine::Naming;

// The view of one path, pass after pass while the previous image is brought back.
class ImageView {
 public:
  ImageView(Program& program, std::string_view path)
      : program_(program), pc_(program.pc), s_(program.settings), path_(path) {}

  void Run() {
    for (;;) {
      if (!Pass()) return;
      if (!look_back_) {
        program_.PreviousImage = path_;
        return;
      }
    }
  }

 private:
  // One pass: the load, the key typed meanwhile, the wait and what ends it, /d. False when the
  // view ends without remembering the path.
  bool Pass() {
    if (s_.ViewFlags & view_flag::kClear) display::ClearScreen(pc_);
    const Naming naming = named_ ? Naming::kAgain : Naming::kInTurn;
    named_ = true;
    if (const i16 code = Load(path_, naming); code != pi::result::kOk) {
      ReportLoadFailure(pc_, code);
      ReportLoadFailureToHost(pc_, path_, code);
      return false;
    }
    ReportCutPicture(pc_, path_);
    const u8 key = pc_.DirectConsoleInput();
    look_back_ = false;
    if (!WaitAndAct(key)) return false;
    if (s_.ViewFlags & view_flag::kDocument) ShowDocument();
    return true;
  }

  // A 'B' brings the previous image back (the screen is not cleared for it) and the wait always
  // follows; a wait that ends with 'B' brings it back once more. False when it cannot be loaded.
  bool WaitAndAct(u8 key) {
    for (;;) {
      if (IsKey(key, view_key::kLookBack)) {
        if (Load(program_.PreviousImage, Naming::kBroughtBack) != pi::result::kOk) {
          pc_.NameShownPicture(path_, Naming::kAgain);  // the screen still shows this view's picture
          return false;
        }
        look_back_ = true;
      }
      StartAtBottomRight();
      if (key == view_key::kNone && !(s_.ViewFlags & view_flag::kWaitForKey)) return true;
      key = KeyLoop();
      if (!IsKey(key, view_key::kLookBack)) {
        ActOn(key);
        return true;
      }
    }
  }

  // The host's title bar names each picture as it is loaded, the previous one brought back by
  // 'B' included.
  i16 Load(std::string_view name, Naming naming) {
    pc_.NameShownPicture(name, naming);
    const i16 code = pi::LoadImage(pc_, display::kScreenOutput, name, s_.WorkArea, s_.WorkParagraphs, s_.PosX, s_.PosY,
                                   static_cast<u16>(s_.Brightness), s_.LoadFlags);
    if (code == pi::result::kOk) {
      const ScrollWindow loaded = ReadScrollWindow(pi::WorkArea(pc_, s_.WorkArea, s_.WorkParagraphs));
      pc_.SizeShownPicture(static_cast<u16>(loaded.ImageWidth), static_cast<u16>(loaded.ImageHeight));
    }
    return code;
  }

  bool Sideways() const { return window_.ScrollLimitX > 0 && window_.sideways; }

  // The view starts on the image's bottom line and, for a wide image, walks to its right edge,
  // drawing every column that comes into view on the way.
  void StartAtBottomRight() {
    window_ = ReadScrollWindow(pi::WorkArea(pc_, s_.WorkArea, s_.WorkParagraphs));
    row_ = window_.ScrollLimitY;
    column_ = 0;
    if (!Sideways()) return;
    PassToRightEdge(pc_, window_, row_);
    column_ = window_.ScrollLimitX;
  }

  // Polls without pause until a key other than a scroll key; returns that key.
  u8 KeyLoop() {
    for (;;) {
      const u8 key = pc_.DirectConsoleInput();
      if (window_.ScrollLimitY > 0) Scroll(key);
      if (Sideways()) Step(key);
      if (!KeepsWaiting(key)) return key;
    }
  }

  // Up goes to the multiple of 4 at or above the row, down 4 lines while they stay in range.
  void Scroll(u8 key) {
    if (key == view_key::kUp && row_ > 0) {
      const i16 rest = static_cast<i16>(row_ % kRowStep);
      row_ = static_cast<i16>(row_ - (rest != 0 ? rest : kRowStep));
      display::SetDisplayStart(pc_, column_, row_);
    } else if (key == view_key::kDown && row_ + 3 < window_.ScrollLimitY) {
      display::SetDisplayStart(pc_, column_, static_cast<i16>(row_ + kRowStep));
      row_ = static_cast<i16>(row_ + kRowStep);
    }
  }

  void Step(u8 key) {
    if (key == view_key::kLeft && column_ > 0) {
      --column_;
      display::SetDisplayStart(pc_, column_, row_);
      RefreshColumn(pc_, window_, column_, row_);
    } else if (key == view_key::kRight && column_ < window_.ScrollLimitX) {
      display::SetDisplayStart(pc_, static_cast<i16>(column_ + 1), row_);
      RefreshColumn(pc_, window_, static_cast<i16>(column_ + kLastScreenColumn + 1), row_);
      ++column_;
    }
  }

  // 'C' and 'D' act on this view's own file, also while the previous image is shown.
  void ActOn(u8 key) {
    if (IsKey(key, view_key::kDocument)) {
      ShowDocument();
    } else if (IsKey(key, view_key::kCopy)) {
      docs::CopyImageAndDocument(pc_, program_.CopyDestination, {s_.WorkArea, s_.WorkParagraphs}, path_);
    }
  }

  // A document name too long for a path names no document.
  void ShowDocument() {
    if (const std::optional<PathString> document = DocumentName(path_)) docs::ShowDocument(pc_, *document);
  }

  Program& program_;
  platform::Machine& pc_;
  const Settings& s_;
  const PathString path_;
  bool look_back_ = false;
  bool named_ = false;  // the view's picture has been named in turn
  ScrollWindow window_;
  i16 row_ = 0;
  i16 column_ = 0;
};

}  // namespace

void ViewImage(Program& program, std::string_view path) { ImageView(program, path).Run(); }

}  // namespace orv::front
