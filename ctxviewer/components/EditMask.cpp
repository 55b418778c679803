/*
 * Translates an edit mask into a Qt input mask in two passes. maskFields first cuts the text into
 * body, literal flag and blank character; vclEditMaskToQt then maps the body code by code and
 * appends the blank. The literal flag is split off but not used.
 */
#include "ctxviewer/components/EditMask.h"

#include <QStringList>

namespace {
// Characters with a meaning in Qt masks, escaped when they are literals.
bool qtSpecial(QChar c) { return QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;").contains(c); }

// Splits at the unescaped ';' separators.
QStringList maskFields(const QString& vcl) {
  QStringList fields{QString()};
  for (int i = 0; i < vcl.size(); ++i) {
    if (vcl[i] == '\\' && i + 1 < vcl.size()) {
      // The backslash is kept with its character, since the translation still needs to see the
      // escape.
      fields.last() += vcl.mid(i, 2);
      // From the third field on a semicolon is ordinary text, so it can itself be the blank
      // character.
      ++i;
    } else if (vcl[i] == ';' && fields.size() < 3) {
      fields << QString();
    } else {
      fields.last() += vcl[i];
    }
  }
  return fields;
}
}  // namespace

QString vclMaskBody(const QString& vclMask) { return maskFields(vclMask).first(); }

QChar vclMaskBlank(const QString& vclMask) {
  QStringList f = maskFields(vclMask);
  return f.size() >= 3 && !f[2].isEmpty() ? f[2][0] : QChar('_');
}

QString vclEditMaskToQt(const QString& vclMask) {
  QString body = vclMaskBody(vclMask);
  if (body.isEmpty()) return QString();
  QString out;
  for (int i = 0; i < body.size(); ++i) {
    QChar c = body[i];
    switch (c.unicode()) {
      // The two notations use 0 and 9 the opposite way round: 00/00;1;* becomes 99/99;* with both
      // pairs required.
      case '0': out += '9'; break;
      case '9': out += '0'; break;
      case 'L': out += 'A'; break;
      case 'l': out += 'a'; break;
      case 'A': out += 'N'; break;
      case 'a': out += 'n'; break;
      case 'C': out += 'X'; break;
      case 'c': out += 'x'; break;
      case '#': out += '#'; break;
      case '!': break;
      case '>': out += '>'; break;
      case '<':
        if (i + 1 < body.size() && body[i + 1] == '>') {
          out += '!';
          ++i;
        } else {
          out += '<';
        }
        break;
      case '\\':
        if (i + 1 < body.size()) {
          out += '\\';
          out += body[++i];
        }
        break;
      default:
        if (qtSpecial(c)) out += '\\';
        out += c;
    }
  }
  return out + ';' + vclMaskBlank(vclMask);
}
