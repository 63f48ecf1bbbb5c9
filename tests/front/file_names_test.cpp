#include "front/file_names.h"

#include <gtest/gtest.h>

namespace orv::front {
namespace {

struct NameCase {
  std::string name;
  std::string path;
  std::string document;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class DocumentNameTest : public testing::TestWithParam<NameCase> {};

// Only a '.' in the name part counts, so the document lies next to its image; the last one that
// does not start the name is where the extension begins.
TEST_P(DocumentNameTest, ReplacesTheExtension) {
  const std::optional<PathString> document = DocumentName(GetParam().path);
  EXPECT_EQ(document ? std::string(document->View()) : "(none)", GetParam().document);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DocumentNameTest,
    testing::Values(NameCase{"Plain", "a.pi", "a.doc"}, NameCase{"UpperCase", "PIC.PI", "PIC.doc"},
                    NameCase{"TwoDots", "a.b.pi", "a.b.doc"}, NameCase{"NoDot", "photo", "photo.doc"},
                    NameCase{"SeveralDots", "pics/my.photo.pi", "pics/my.photo.doc"},
                    NameCase{"DotInTheDirectory", "my.dir\\a.pi", "my.dir\\a.doc"},
                    NameCase{"DotInASlashDirectory", "d/e.f/g", "d/e.f/g.doc"},
                    NameCase{"Drive", "C:x.pi", "C:x.doc"},
                    NameCase{"NameStartsWithADot", "pics\\.hidden.pi", "pics\\.hidden.doc"},
                    NameCase{"OnlyADotThatStartsIt", "pics/.hidden", "pics/.hidden.doc"},
                    // ソ is 83h 5Ch: its trail byte does not end the directory.
                    NameCase{"TrailByte5C", "\x83\\.pi", "\x83\\.doc"},
                    NameCase{"LongPathsWhole", std::string(300, 'n'), std::string(300, 'n') + ".doc"},
                    NameCase{"NoneWhenItWouldNotFit", std::string(4092, 'n'), "(none)"}),
    [](const testing::TestParamInfo<NameCase>& i) { return i.param.name; });

}  // namespace
}  // namespace orv::front
