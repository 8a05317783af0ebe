#include "localisation/SystemCodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Every conversion here is of a complete text, so it runs stateless: a sequence cut off at
// the end is replaced like one in the middle instead of being held back for more input and
// lost.
QString DecodeSystemText(const QByteArray& bytes) {
  QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
  return decoder.decode(bytes);
}

QByteArray EncodeSystemText(const QString& text) {
  QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
  return encoder.encode(text);
}

QString ThroughSystemCodePage(const QString& text) {
  return DecodeSystemText(EncodeSystemText(text));
}
