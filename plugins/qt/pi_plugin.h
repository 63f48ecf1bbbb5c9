#pragma once
// Qt's door to Pi pictures: the plug-in that Qt finds in its imageformats folder and asks, for
// each file, whether it can read or write it.
#include <QImageIOPlugin>

class PiPlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "pi.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
