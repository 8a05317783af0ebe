#include "localisation/SystemCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

QString DecodeSystemText(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom);
  return decoder.decode(bytes);
}

QByteArray EncodeSystemText(const QString& text) {
  QStringEncoder encoder(QStringConverter::System);
  return encoder.encode(text);
}

QString ThroughSystemCodePage(const QString& text) {
  return DecodeSystemText(EncodeSystemText(text));
}
