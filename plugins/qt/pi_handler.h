#pragma once
// One Pi picture read from or written to a QIODevice, through liborvale-pi.
#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>
#include <optional>

#include <orvale/pi.h>

class PiHandler : public QImageIOHandler {
 public:
  PiHandler();
  ~PiHandler() override;
  PiHandler(const PiHandler&) = delete;
  PiHandler& operator=(const PiHandler&) = delete;

  // By content, without consuming the device: a header the library reads.
  static bool CanRead(QIODevice* device);

  bool canRead() const override;
  bool read(QImage* image) override;
  bool write(const QImage& image) override;

  QVariant option(ImageOption option) const override;
  void setOption(ImageOption option, const QVariant& value) override;
  bool supportsOption(ImageOption option) const override;

 private:
  // The header of the picture the device holds, read once (the bytes peeked stay in `header_`,
  // since pi_info points into them).
  const pi_info* Header() const;

  pi_decoder* decoder_;
  QSize scaled_size_;
  mutable QByteArray header_bytes_;
  mutable std::optional<pi_info> header_;
};
