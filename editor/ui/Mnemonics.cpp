/*
 * Gives the captions of a menu bar or a menu distinct keyboard letters by placing '&' before one
 * character. Both Refresh functions collect their group and pass it through AssignTo to Assign,
 * which strips old markers, picks letters in list order and remembers those taken, so earlier
 * captions have first choice. Nothing is kept between calls; a group has to be refreshed again
 * after one of its captions changes.
 */
#include "editor/ui/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <set>

namespace mnemonics {

namespace {

// The index of the character marked by a single '&', -1 when there is none.
qsizetype MarkedIndex(const QString& caption) {
  // Stopping one short of the end ignores a trailing '&', which marks nothing. In "Save && E&xit"
  // the pair at 5 and 6 is stepped over and the result is 10, the x.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] != u'&') return i + 1;
    ++i;  // "&&"
  }
  return -1;
}

bool Usable(QChar c) {
  return c.isLetterOrNumber();
}

// With f taken by "File", "Format" has no free initial, so the second pass gives its o.
qsizetype Choose(const QString& caption, const std::set<QChar>& used) {
  const auto unused = [&](qsizetype i) {
    return Usable(caption[i]) && used.count(caption[i].toLower()) == 0;
  };
  for (qsizetype i = 0; i < caption.size(); ++i) {
    const bool initial = i == 0 || !Usable(caption[i - 1]);
    if (initial && unused(i)) return i;
  }
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (unused(i)) return i;
  }
  return -1;
}

// Sets the marked captions of `items` where they changed.
template <typename Item, typename Get, typename Set>
void AssignTo(const QList<Item*>& items, Get get, Set set) {
  QStringList captions;
  for (Item* item : items) captions.append(get(item));
  const QStringList marked = Assign(captions);
  for (qsizetype i = 0; i < items.size(); ++i) {
    // Captions that come out the same are left alone, so their items see no setter call.
    if (marked[i] != captions[i]) set(items[i], marked[i]);
  }
}

}  // namespace

QString Plain(const QString& caption) {
  const qsizetype marked = MarkedIndex(caption);
  if (marked < 0) return caption;
  QString plain = caption;
  plain.remove(marked - 1, 1);
  return plain;
}

QChar Letter(const QString& caption) {
  const qsizetype marked = MarkedIndex(caption);
  return marked < 0 ? QChar() : caption[marked].toLower();
}

QStringList Assign(const QStringList& captions) {
  std::set<QChar> used;
  QStringList marked;
  for (const QString& caption : captions) {
    QString plain = Plain(caption);
    const qsizetype chosen = Choose(plain, used);
    if (chosen >= 0) {
      // The letter is recorded before the marker goes in, since the insertion moves it one place
      // to the right.
      used.insert(plain[chosen].toLower());
      plain.insert(chosen, u'&');
    }
    marked.append(plain);
  }
  return marked;
}

void Refresh(QMenuBar* bar) {
  QList<QMenu*> menus;
  for (QAction* action : bar->actions()) {
    if (action->menu() != nullptr) menus.append(action->menu());
  }
  AssignTo(
      menus, [](QMenu* menu) { return menu->title(); },
      [](QMenu* menu, const QString& title) { menu->setTitle(title); });
}

void Refresh(QMenu* menu) {
  QList<QAction*> items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items.append(action);
  }
  AssignTo(
      items, [](QAction* action) { return action->text(); },
      [](QAction* action, const QString& text) { action->setText(text); });
}

}  // namespace mnemonics
