/*
 * Matches Pi by format name or, when no name is given, by the open device's content, and wraps the
 * device in a new PiHandler.
 */
#include "pi_plugin.h"

#include "pi_handler.h"

namespace {
const QByteArray kFormat = "pi";
}

QImageIOPlugin::Capabilities PiPlugin::capabilities(QIODevice* device, const QByteArray& format) const {
  // The name alone decides, so the device may be null here.
  if (format == kFormat) return CanRead | CanWrite;
  if (!format.isEmpty() || !device || !device->isOpen()) return {};
  Capabilities capabilities;
  if (device->isReadable() && PiHandler::CanRead(device)) capabilities |= CanRead;
  if (device->isWritable()) capabilities |= CanWrite;
  return capabilities;
}

QImageIOHandler* PiPlugin::create(QIODevice* device, const QByteArray& format) const {
  auto* handler = new PiHandler;
  handler->setDevice(device);
  // A picture recognised by content comes without a name, so the handler gets "pi".
  handler->setFormat(format.isEmpty() ? kFormat : format);
  return handler;
}
