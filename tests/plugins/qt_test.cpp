// The Qt image plug-in through Qt itself, as Gwenview and KDE's thumbnails use it:
// QT_PLUGIN_PATH names the folder that holds the built imageformats/libqpi.so.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/plugin_pictures.h"
#include "support/run_orv.h"

namespace orv::test {
namespace {

QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void ExpectIndices(const QImage& image, const ExpectedPicture& picture, int rows) {
  ASSERT_EQ(image.format(), QImage::Format_Indexed8) << picture.name;
  ASSERT_EQ(image.colorCount(), 16) << picture.name;
  for (int i = 0; i < 16; ++i) {
    const QRgb c = image.color(i);
    ASSERT_EQ((Rgb{static_cast<u8>(qRed(c)), static_cast<u8>(qGreen(c)), static_cast<u8>(qBlue(c))}),
              picture.palette[i])
        << picture.name << " colour " << i;
  }
  for (int y = 0; y < rows; ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < picture.width; ++x)
      ASSERT_EQ(line[x], picture.indices[static_cast<std::size_t>(y) * picture.width + x])
          << picture.name << " at " << x << "," << y;
  }
}

class QtPlugin : public testing::Test {
 protected:
  TempDir dir_;
};

// Each fixture and sample, even without its extension, is known by its content and opens at
// its own size as colour numbers with the fixture's 16-colour table; size, format and comment
// are answered before it is decoded.
TEST_F(QtPlugin, EveryPictureOpensAsIndicesAndItsColourTable) {
  for (const ExpectedPicture& picture : ExpectedPictures(dir_.path())) {
    const std::filesystem::path copy = dir_ / (picture.name + "-no-extension");
    WriteFile(copy, ReadFile(picture.file));
    QImageReader reader(Path(copy));
    ASSERT_TRUE(reader.canRead()) << picture.name;
    EXPECT_EQ(reader.format(), "pi") << picture.name;
    EXPECT_EQ(reader.size(), QSize(picture.width, picture.height)) << picture.name;
    EXPECT_EQ(reader.imageFormat(), QImage::Format_Indexed8) << picture.name;
    EXPECT_EQ(reader.text("Comment").toStdString(), picture.comment) << picture.name;
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << picture.name << ": " << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(picture.width, picture.height)) << picture.name;
    ExpectIndices(image, picture, picture.height);
    EXPECT_EQ(image.text("Comment").toStdString(), picture.comment) << picture.name;
    EXPECT_TRUE(image.text("RowsWhole").isEmpty()) << picture.name;
  }
}

// A reader that asks for a smaller picture (a thumbnail) gets it at that size.
TEST_F(QtPlugin, AScaledSizeIsHonoured) {
  const ExpectedPicture picture = ExpectedPictures(dir_.path()).front();
  QImageReader reader(Path(picture.file));
  reader.setScaledSize(QSize(picture.width / 4, picture.height / 4));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), QSize(picture.width / 4, picture.height / 4));
  // A flat artwork's first pixel is its first colour, scaled or not.
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, qRgb(picture.At(0, 0)[0], picture.At(0, 0)[1], picture.At(0, 0)[2]) & 0xFFFFFF);
}

// A cut picture opens at its whole height with its whole rows, and says how many they are.
TEST_F(QtPlugin, ACutPictureOpensAndSaysHowManyRowsAreWhole) {
  const CutPicture cut = CutStorm(dir_.path());
  WriteFile(dir_ / "cut.pi", cut.bytes);
  QImageReader reader(Path(dir_ / "cut.pi"));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.height(), cut.whole.height);
  EXPECT_EQ(image.text("RowsWhole").toStdString(), std::to_string(cut.rows_whole));
  ExpectIndices(image, cut.whole, cut.rows_whole);
}

// A damaged file reads as no image, with Qt's error, and nothing else happens.
TEST_F(QtPlugin, DamagedFilesReadAsNoImage) {
  const std::size_t before = PeakMemory();
  for (const DamagedFile& damaged : DamagedFiles()) {
    QByteArray bytes = QByteArray::fromStdString(damaged.bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "pi");
    EXPECT_TRUE(reader.read().isNull()) << damaged.name;
    EXPECT_NE(reader.error(), QImageReader::UnknownError) << damaged.name;
  }
  EXPECT_LT(PeakMemory() - before, kDamagedFilesMemory);
}

// A picture of at most 16 colours, written as Pi and read back, is the same picture with the
// same header; the colours may come as an indexed image or as plain RGB.
TEST_F(QtPlugin, APictureOfSixteenColoursWrittenReadsBackExactly) {
  for (const ExpectedPicture& picture : ExpectedPictures(dir_.path())) {
    QImage image = QImageReader(Path(picture.file)).read();
    ASSERT_FALSE(image.isNull()) << picture.name;
    image.setText("Position", "12,34");
    image.setText("Aspect", "1:2");
    for (const QImage& written : {image, image.convertToFormat(QImage::Format_RGB32)}) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter writer(&buffer, "pi");
      ASSERT_TRUE(writer.write(written)) << picture.name << ": " << writer.errorString().toStdString();
      buffer.close();
      buffer.open(QIODevice::ReadOnly);
      const QImage back = QImageReader(&buffer, "pi").read();
      ASSERT_FALSE(back.isNull()) << picture.name;
      ASSERT_EQ(back.size(), image.size()) << picture.name;
      EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image.convertToFormat(QImage::Format_RGB32))
          << picture.name;
      EXPECT_EQ(back.text("Comment"), image.text("Comment")) << picture.name;
      EXPECT_EQ(back.text("Position"), "12,34") << picture.name;
      EXPECT_EQ(back.text("Aspect"), "1:2") << picture.name;
    }
  }
  // An indexed picture keeps its colour numbers and table as they were.
  const ExpectedPicture picture = ExpectedPictures(dir_.path()).front();
  const QImage image = QImageReader(Path(picture.file)).read();
  ASSERT_TRUE(QImageWriter(Path(dir_ / "written.pi"), "pi").write(image));
  ExpectIndices(QImageReader(Path(dir_ / "written.pi")).read(), picture, picture.height);
}

// Seventeen colours, a transparent pixel or a size Pi cannot hold: the write fails and nothing
// is written.
TEST_F(QtPlugin, APictureThatPiCannotHoldIsNotWritten) {
  QImage colours(17, 2, QImage::Format_RGB32);
  for (int x = 0; x < 17; ++x) {
    colours.setPixel(x, 0, qRgb(x * 15, 0, 0));
    colours.setPixel(x, 1, qRgb(0, 0, 0));
  }
  QImage transparent(8, 2, QImage::Format_ARGB32);
  transparent.fill(qRgba(0, 0, 0, 0));
  QImage wide(1281, 1, QImage::Format_RGB32);
  wide.fill(Qt::black);
  QImage narrow(1, 1, QImage::Format_RGB32);
  narrow.fill(Qt::black);
  for (const QImage& image : {colours, transparent, wide, narrow}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(QImageWriter(&buffer, "pi").write(image)) << image.width() << "x" << image.height();
    EXPECT_TRUE(bytes.isEmpty()) << image.width() << "x" << image.height();
  }
}

}  // namespace
}  // namespace orv::test

int main(int argc, char** argv) {
  setenv("QT_PLUGIN_PATH", ORV_QT_PLUGIN_PATH, 1);
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
