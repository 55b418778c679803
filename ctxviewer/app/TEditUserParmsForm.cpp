/*
 * Runs the modal dialog in which the user fills in the owner fields, the X.509 extensions and, if
 * asked for, a new password. loadFromMaker has to come first: it builds a tree whose nodes carry
 * pointers to entries, and selecting a node makes the editors box show the editors of that entry.
 * The entries belong to the maker's data and are edited in place, so the maker must outlive the
 * form. On acceptance acceptValues checks the entries of all nodes, then done checks the password.
 * editNewKeyParams wraps the whole sequence for callers.
 */
#include "ctxviewer/app/TEditUserParmsForm.h"

#include <openssl/crypto.h>

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <cstring>

#include "api/reqparams/req_param_maker.h"
#include "core/common/cfg_macros.h"
#include "core/descr/edit_list.h"
#include "core/descr/x509_entry.h"
#include "core/ext/ext_entry.h"
#include "core/profiles/profile_descriptor.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/components/CEditorsBox.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/framework/MainForm.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/PasswordPolicy.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/password_check.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/TCRequestParamMaker.h"
#include "ctxviewer/model/owner_field_rules.h"
#include "rtl/TCStringList.h"
#include "rtl/password.h"
#include "rtl/translate.h"

namespace {
constexpr uint32_t kOwnerPresetByPattern = 0x20;
constexpr const char* kOwnerIdCardMask = "!999999999;0;_";
constexpr int kOwnerPasswordFieldLimit = 31;  // the longest new password without a policy maximum
constexpr int kOwnerTreeWidth = 170;
// The entry a tree node stands for.
constexpr int kOwnerEntryRole = Qt::UserRole + 1;

bool ownerNameIs(const TCString& name, const char* expected) { return name.equalsIC(expected); }
bool ownerNameIs(const std::string& name, const char* expected) { return TCString(name).equalsIC(expected); }

void ownerError(const TCString& text) { showMessageView(qs(text), mkError, msgButton(mbOK)); }

// The characters a surname or given name may be typed with.
bool ownerNameCharAllowed(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // One run from А to я; the Cyrillic letters outside it are listed one by one below.
  if (c >= 0x0410 && c <= 0x044F) return true;
  switch (c) {
    case 0x0401: case 0x0451:  // Ё ё
    case 0x0404: case 0x0454:  // Є є
    case 0x0406: case 0x0456:  // І і
    case 0x0407: case 0x0457:  // Ї ї
    case 0x0490: case 0x0491:  // Ґ ґ
    case ' ': case '"': case '\'': case '-': case '.':
    case 3: case 8: case 22: case 24:  // copy, backspace, paste, cut
      return true;
    default:
      return false;
  }
}

// A typed character of the text (a key without text passes).
bool ownerKeyPasses(const QKeyEvent* e) {
  const QString text = e->text();
  if (text.isEmpty()) return true;
  // Decoded to UCS-4, so a character made of two UTF-16 units is tested as one. Only the first
  // character of the text is looked at.
  const char32_t c = text.toUcs4().value(0);
  // Keys that do not type (Tab, Enter, Esc, Delete) move or close, they insert nothing.
  if (c < 0x20 || c == 0x7F) return c == 3 || c == 8 || c == 22 || c == 24 || e->modifiers() == Qt::NoModifier;
  return ownerNameCharAllowed(c);
}

// Whether the comma-separated list names the field (case ignored).
bool ownerListHas(const TCString& list, const std::string& name) {
  TCStringList names;
  names.assignText(list.c_str(), ",");
  for (int i = 0; i < names.count(); ++i) {
    TCString item(*names.at(i));
    // Blanks around the commas do not matter: "o, ou" names the same fields as "o,ou".
    item.trim();
    if (ownerNameIs(item, name.c_str())) return true;
  }
  return false;
}

// The text of an editor as its value.
TCString ownerEditorText(const TCompoundEdit* editor) { return u8(trimBlanks(qs(editor->getTextValue()))); }
}  // namespace

TEditUserParmsForm::TEditUserParmsForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TEditUserParmsForm");
  setWindowTitle(trText("Параметры новых ключей"));
  setModal(true);
  resize(640, 480);
  auto* main = new QVBoxLayout(this);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pgc1");
  ts1_ = new QWidget;
  ts1_->setObjectName("ts1");
  pages_->addTab(ts1_, trText("Параметры владельца"));
  auto* tsLayout = new QHBoxLayout(ts1_);
  splitter_ = new QSplitter(Qt::Horizontal, ts1_);
  tsLayout->addWidget(splitter_);
  pnl1_ = new QWidget(splitter_);
  pnl1_->setObjectName("pnl1");
  auto* pnlLayout = new QVBoxLayout(pnl1_);
  pnlLayout->setContentsMargins(0, 0, 0, 0);
  tv1_ = new QTreeWidget(pnl1_);
  tv1_->setObjectName("tv1");
  tv1_->setHeaderHidden(true);
  tv1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pnlLayout->addWidget(tv1_);
  box_ = new TCEditorsBox(splitter_);
  box_->setObjectName("CEditorsBox1");
  box_->setMarkRequiredFields(true);
  splitter_->addWidget(pnl1_);
  splitter_->addWidget(box_);
  // The editors box takes the extra width when the dialog grows; the tree panel keeps its own.
  splitter_->setStretchFactor(1, 1);
  main->addWidget(pages_, 1);

  bottom_ = new QWidget(this);
  bottom_->setObjectName("pnlBottom");
  auto* bottomLayout = new QHBoxLayout(bottom_);
  grpPassw_ = new QGroupBox(trText("Ввод пароля"), bottom_);
  grpPassw_->setObjectName("grpPassw");
  auto* grid = new QGridLayout(grpPassw_);
  passwordLabel_ = new QLabel(trText("&Пароль "), grpPassw_);
  PasswordEdit_ = new QLineEdit(grpPassw_);
  PasswordEdit_->setObjectName("PasswordEdit");
  confirmLabel_ = new QLabel(trText("По&дтверждение"), grpPassw_);
  PasswordConfirm_ = new QLineEdit(grpPassw_);
  PasswordConfirm_->setObjectName("PasswordConfirm");
  for (QLineEdit* e : {PasswordEdit_, PasswordConfirm_}) {
    e->setEchoMode(QLineEdit::Password);
    // No menu: a password is never copied out of the form.
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // Sends the keys of both password fields through eventFilter, which swallows certain shortcuts
    // there.
    e->installEventFilter(this);
  }
  passwordLabel_->setBuddy(PasswordEdit_);
  confirmLabel_->setBuddy(PasswordConfirm_);
  auto* layoutCaption = new QLabel(trText("Раскладка"), grpPassw_);
  layoutPanel_ = new QLabel(qs("УКР"), grpPassw_);
  layoutPanel_->setObjectName("pnlLayout");
  layoutPanel_->setFrameShape(QFrame::Panel);
  layoutPanel_->setFrameShadow(QFrame::Sunken);
  layoutPanel_->setAlignment(Qt::AlignCenter);
  grid->addWidget(passwordLabel_, 0, 0);
  grid->addWidget(PasswordEdit_, 0, 1);
  grid->addWidget(layoutCaption, 0, 2);
  grid->addWidget(confirmLabel_, 1, 0);
  grid->addWidget(PasswordConfirm_, 1, 1);
  grid->addWidget(layoutPanel_, 1, 2);
  ruleLabel_ = new QLabel(passwordRuleText(), grpPassw_);
  ruleLabel_->setObjectName("lblPasswordRule");
  ruleLabel_->setWordWrap(true);
  grid->addWidget(ruleLabel_, 2, 0, 1, 3);
  bottomLayout->addWidget(grpPassw_, 0, Qt::AlignTop | Qt::AlignLeft);
  bottomLayout->addStretch(1);
  auto* buttons = new QVBoxLayout;
  act1_ = new QPushButton(trText("Принять"), bottom_);
  act1_->setObjectName("act1");
  act1_->setDefault(true);
  act1_->setAutoDefault(true);
  cancel_ = new QPushButton(trText("Отменить"), bottom_);
  cancel_->setObjectName("btnCancel");
  buttons->addWidget(act1_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  bottomLayout->addLayout(buttons);
  main->addWidget(bottom_);

  tmr1_ = new QTimer(this);
  // The keyboard layout is polled five times a second, so a switch made while the dialog is open
  // shows up shortly afterwards.
  tmr1_->setInterval(200);
  connect(tmr1_, &QTimer::timeout, this, [this] { tmr1Timer(); });
  tmr1_->start();

  // Two stages: acceptValues checks the fields, then done checks the password and can still keep
  // the dialog open.
  connect(act1_, &QPushButton::clicked, this, [this] {
    if (acceptValues()) done(QDialog::Accepted);
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(PasswordEdit_, &QLineEdit::textChanged, this, [this] { updateAccept(); });
  connect(PasswordConfirm_, &QLineEdit::textChanged, this, [this] { updateAccept(); });
  // The signal arrives when the tree has already moved on, so a refused change is undone by
  // selecting the previous node again. Without a previous node there is nothing to check.
  connect(tv1_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // Set while selectItemQuietly moves the selection; without this test, going back to the
    // previous node would start another round of checks.
    if (changingNode_) return;
    if (previous != nullptr && current != previous && !tv1Changing()) {
      selectItemQuietly(previous);
      return;
    }
    tv1Change(current);
  });

  // Both handlers are in place before loadFromMaker shows the first entry, so its editors already
  // pass through them.
  box_->OnCreateEditor = [this](TCEditorsBox*, TCompoundEdit* editor, int type, const TCString& name, TCString&,
                                TCString&) { return CEditorsBox1CreateEditor(editor, type, name); };
  box_->OnSetEditorValue = [this](TCEditorsBox*, TCompoundEdit* editor, TCString& value) {
    DoSetSerialValue(editor, value);
    return false;  // the box puts the (changed) value into the editor
  };

  // The password policy set at start: a password longer than its maximum
  // is refused on "Принять", never shortened by the fields.
  TCSecret unused = getPassMinMax(&passMin_, &passMax_);
  // Only the two limits are wanted from the call; the secret it returns is wiped at once.
  unused.wipe();
  if (passMax_ == 0) passMax_ = kOwnerPasswordFieldLimit;
  // The window position and the tree's width are kept between runs.
  auto* store = new TCCompStorage(this);
  store->setProperty("RegKey", QString("Software\\Velmar\\VyXForms"));
  store->setProperty("ValueName", QString("%FORMNAME%"));
  store->setProperty("StorePosition", true);
  store->SetStoredProps({"pnl1.Width"});
  // Fields whose first letter tv1Changing turns into a capital.
  capitalised_ = "o,ou,title";
  // Run in this order up to the first failure, so an empty required field is reported before its
  // length or form is looked at, and one field brings up one message.
  checks_ = {checkRequired, checkLengthLimit, checkAnything, checkEmail};
  // Hidden until loadFromMaker finds that a password is wanted. updateAccept reads a hidden group
  // as "no password needed" and enables the button.
  grpPassw_->hide();
  updateAccept();
}

TEditUserParmsForm::~TEditUserParmsForm() {
  // The values of the shown entry go back into it once more.
  if (box_->getEntry() != nullptr) box_->getValues();
  // The box is a child widget and is deleted after the form's own members, ownerEntry_ among them,
  // so it is reset while the entry still exists.
  box_->Reset();
  PasswordEdit_->clear();
  PasswordConfirm_->clear();
}

// Takes over the maker's settings and fills the form. Without a maker it returns false and the
// dialog is not to be run. The pointer is kept and used until the destructor.
bool TEditUserParmsForm::loadFromMaker(TCRequestParamMaker* maker) {
  maker_ = maker;
  if (maker_ == nullptr) return false;
  const uint32_t flags = maker_->options();
  // A file medium asks for the password with its confirmation.
  passwordLabel_->setText(trText("&Пароль "));
  confirmLabel_->show();
  PasswordConfirm_->show();
  if (flags & reqmaker::kAskNewPassword) {
    grpPassw_->setTitle(trText((flags & reqmaker::kChangePasswordTitle) ? "Смена пароля" : "Ввод пароля"));
    grpPassw_->show();
    // The fixed height leaves the remaining space to the tabs. It follows the password group where
    // that is shown and the two buttons otherwise: a button hint of 25 gives 25 * 2 + 24 = 74.
    bottom_->setFixedHeight(grpPassw_->sizeHint().height() + 14 + bottom_->layout()->contentsMargins().top());
  } else {
    grpPassw_->hide();
    bottom_->setFixedHeight(act1_->sizeHint().height() * 2 + 24);
  }
  // Property pages the profile names (none are registered in this program).
  if (TCXProfileDescriptor* profile = maker_->profile(); profile != nullptr && !profile->reqPropsEditors.empty()) {
    QList<QWidget*> frames;
    createPropertyFrames(TCString(profile->reqPropsEditors), this, frames);
    for (QWidget* frame : frames) pages_->addTab(frame, frame->windowTitle());
  }
  // The editors take their caption column from the box's width: the dialog
  // is laid out at its size before they are made.
  layout()->activate();
  // The tree gets 170 and the box the rest, but the box is asked for no less than 170: a splitter
  // 620 wide gives 170 and 450.
  splitter_->setSizes({kOwnerTreeWidth, std::max(kOwnerTreeWidth, splitter_->width() - kOwnerTreeWidth)});
  buildTree();
  pages_->setCurrentWidget(ts1_);
  maker_->clearMediaID();
  updateAccept();
  return true;
}

void TEditUserParmsForm::buildTree() {
  // The nodes hold bare pointers to entries, so they go before the owner entry they refer to is
  // replaced.
  tv1_->clear();
  // Wraps the list of name fields in one entry, so that the tree, the box and acceptValues can
  // handle the owner like an extension with sub-entries.
  ownerEntry_ = std::make_unique<TCX509StubListEntry>(maker_->nameList());
  ownerEntry_->setValueType(xvtNone);
  ownerNode_ = new QTreeWidgetItem(tv1_, QStringList(trText("Параметры владельца")));
  ownerNode_->setData(0, kOwnerEntryRole, QVariant::fromValue<void*>(ownerEntry_.get()));
  extensionsNode_ = nullptr;
  TCXExtList& exts = maker_->editExtensions();
  if (exts.count() > 0) {
    // This heading carries no entry pointer; tv1Change moves on to its first child when it is
    // selected.
    extensionsNode_ = new QTreeWidgetItem(tv1_, QStringList(trText("Дополнения X.509")));
    for (int i = 0; i < exts.count(); ++i) {
      TCX509ExtEntry* e = exts.at(i);
      auto* item = new QTreeWidgetItem(extensionsNode_, QStringList(entryCaption(e, false)));
      // Cast to the base class first: a void* has to be turned back into the type it was made
      // from, and tv1Change reads it as TCXEditsEntry*.
      item->setData(0, kOwnerEntryRole, QVariant::fromValue<void*>(static_cast<TCXEditsEntry*>(e)));
    }
  }
  tv1_->expandAll();
  // Selected quietly because showEntry is called directly below; the signal handler would
  // otherwise do the same work.
  selectItemQuietly(ownerNode_);
  showEntry(ownerEntry_.get());
  applyLocalityRule();
}

// Moves the selection without the checks and the editor change that follow a click. The flag is
// simply set to false at the end, so such calls must not be nested.
void TEditUserParmsForm::selectItemQuietly(QTreeWidgetItem* item) {
  changingNode_ = true;
  tv1_->setCurrentItem(item);
  changingNode_ = false;
}

// Compares the pointers stored in the nodes. Null means that no node stands for the entry itself,
// as with a field inside a node.
QTreeWidgetItem* TEditUserParmsForm::itemOfEntry(TCXEditsEntry* entry) const {
  for (QTreeWidgetItemIterator it(tv1_); *it; ++it)
    if ((*it)->data(0, kOwnerEntryRole).value<void*>() == entry) return *it;
  return nullptr;
}

void TEditUserParmsForm::showEntry(TCXEditsEntry* entry) {
  box_->setEntry(entry);
  // Before the first showing there is nothing to focus; showEvent does it then.
  if (isVisible() && box_->GetEditorCount() > 0) box_->GetControls(0)->setFocus();
}

// Searches the editors now in the box, so a field of another node gives null even if the entry
// exists. Callers have to allow for that.
TCompoundEdit* TEditUserParmsForm::editorOf(const char* name) const {
  for (int i = 0; i < box_->GetEditorCount(); ++i)
    if (TCXEditsEntry* e = box_->entryAt(i); e != nullptr && ownerNameIs(e->name(), name)) return box_->GetControls(i);
  return nullptr;
}

// Uses the same search as editorOf, so both return the entry and the editor of the same position.
TCXEditsEntry* TEditUserParmsForm::shownEntryByName(const char* name) const {
  for (int i = 0; i < box_->GetEditorCount(); ++i)
    if (TCXEditsEntry* e = box_->entryAt(i); e != nullptr && ownerNameIs(e->name(), name)) return e;
  return nullptr;
}

// The order depends on the entry shown, so it is read from the box each time. An editor without an
// entry keeps its place as an empty name.
bool TEditUserParmsForm::editorAbove(const char* upper, const char* lower) const {
  std::vector<std::string> order;
  for (int i = 0; i < box_->GetEditorCount(); ++i) {
    TCXEditsEntry* e = box_->entryAt(i);
    order.push_back(e != nullptr ? e->name() : std::string());
  }
  return ownerFieldAbove(order, upper, lower);
}

// ---- editors

bool TEditUserParmsForm::CEditorsBox1CreateEditor(TCompoundEdit* editor, int, const TCString& name) {
  // Called by the box while it makes an editor. Entries are therefore found by name through
  // entryOfNewEditor, not through the editor.
  TCXProfileDescriptor* profile = maker_ != nullptr ? maker_->profile() : nullptr;
  const bool history = ownerNameIs(name, "cn") || ownerNameIs(name, "email") || ownerNameIs(name, "sn") ||
                       ownerNameIs(name, "gn");
  if (auto* h = qobject_cast<TCompoundHistoryEdit*>(editor); h != nullptr && history) {
    // The history is kept per field and profile: field "cn" with profile "P1" uses "cn.P1".
    h->SetNewValueName(name + "." + (profile != nullptr ? profile->name().c_str() : ""));
  }
  editor->installEventFilter(this);
  if (ownerNameIs(name, "email") && profile != nullptr && ((profile->flags & 4) != 0 || profile->id == 1)) {
    const TCString domain = getCFGMacroValue("CA_DOMAIN");
    TCXEditsEntry* entry = entryOfNewEditor(name);
    // Proposes the domain part only where nothing is entered yet: a domain of "example.org" gives
    // "@example.org".
    if (entry != nullptr && entry->getValue().empty() && !domain.isEmpty()) entry->setValue("@" + domain.str());
  }
  if (ownerNameIs(name, "sn") || ownerNameIs(name, "gn")) {
    // textEdited is emitted for typing but not for setText. The name handlers write into each
    // other's fields, and with textChanged they would set each other off.
    connect(editor, &QLineEdit::textEdited, this, [this] { surnameOrGivenNamesTyped(); });
  } else if (ownerNameIs(name, "cn")) {
    connect(editor, &QLineEdit::textEdited, this, [this] { commonNameTyped(); });
  } else if (ownerNameIs(name, "l")) {
    // textChanged here, so that a locality set by code applies the rule as well.
    connect(editor, &QLineEdit::textChanged, this, [this] { applyLocalityRule(); });
  } else if (ownerNameIs(name, "st")) {
    fillRegionEditor(editor);
  } else if (ownerNameIs(name, "velmarPSPNumber")) {
    // The box gives the editor its mask after this event.
    TCXEditsEntry* entry = entryOfNewEditor(name);
    passportMask_ = entry != nullptr ? qs(entry->getInputMask().c_str()) : QString();
    connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) { passportChanged(text); });
  } else if (ownerNameIs(name, "unzr")) {
    // A new editor starts as empty, so the first text it receives counts as a change and brings
    // the passport field into the matching form.
    unzrFilled_ = false;
    connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) { unzrChanged(text); });
  }
  return true;
}

// The entry in the box may itself be the field, as with a simple extension, or hold it among its
// sub-entries. Null if it is neither.
TCXEditsEntry* TEditUserParmsForm::entryOfNewEditor(const TCString& name) const {
  TCXEditsEntry* shown = box_->getEntry();
  if (shown == nullptr) return nullptr;
  if (ownerNameIs(shown->name(), name.c_str())) return shown;
  TCXEditsList* subs = shown->subEntries();
  return subs != nullptr ? subs->find(name.c_str(), true) : nullptr;
}

// For profile ids 20 to 22, replaces the fourth character after the last dash with '1' to '3'.
// With id 21, "AB-0001" becomes "AB-0002". Other fields and ids keep their value.
bool TEditUserParmsForm::DoSetSerialValue(TCompoundEdit* editor, TCString& value) {
  TCXEditsEntry* entry = box_->entryOfEditor(editor);
  if (entry == nullptr || !ownerNameIs(entry->name(), "serialNumber") || maker_ == nullptr) return false;
  TCXProfileDescriptor* profile = maker_->profile();
  const int id = profile != nullptr ? profile->id : 0;
  if (id < 20 || id > 22) return false;
  std::string v = value.str();
  const size_t dash = v.rfind('-');
  // Fewer than four characters after the dash would put the index past the end, so such a value
  // stays as it is.
  if (dash == std::string::npos || v.size() - dash - 1 < 4) return false;
  v[dash + 4] = static_cast<char>('1' + (id - 20));
  value = v;
  return true;
}

// Decides from the locality whether the region can be filled in. It has to run again whenever the
// editors are made anew or the locality changes. Without a region field in the box it does
// nothing.
void TEditUserParmsForm::applyLocalityRule() {
  TCompoundEdit* region = editorOf("st");
  TCXEditsEntry* regionEntry = shownEntryByName("st");
  if (region == nullptr || regionEntry == nullptr) return;
  TCompoundEdit* locality = editorOf("l");
  const TCString city = locality != nullptr ? ownerEditorText(locality) : TCString();
  if (ownerRegionClearedFor(city.str())) {
    // Cleared in both the editor and the entry, so that neither can bring the old region back into
    // the other. A region erased here does not return when the locality changes again.
    region->setTextValue(TCString());
    regionEntry->setValue("");
    regionEntry->disable(true);
  } else {
    regionEntry->disable(false);
  }
  box_->updateEditor(regionEntry);
}

// Splits the common name into surname and given names while it is typed. This applies where the
// surname is required and stands below the common name; surnameOrGivenNamesTyped covers the
// opposite direction.
void TEditUserParmsForm::commonNameTyped() {
  TCXEditsEntry* surname = shownEntryByName("sn");
  if (surname == nullptr || surname->canEmpty() || !editorAbove("cn", "sn")) return;
  const TOwnerNameParts parts = splitOwnerCommonName(editorOf("cn")->text());
  editorOf("sn")->setText(parts.surname);
  // While no given name has been typed, the one already in its field is left alone.
  if (!parts.givenNames.isEmpty())
    if (TCompoundEdit* given = editorOf("gn")) given->setText(parts.givenNames);
}

void TEditUserParmsForm::surnameOrGivenNamesTyped() {
  TCXEditsEntry* surname = shownEntryByName("sn");
  TCompoundEdit* sn = editorOf("sn");
  TCompoundEdit* gn = editorOf("gn");
  TCompoundEdit* cn = editorOf("cn");
  if (surname == nullptr || surname->canEmpty() || sn == nullptr || gn == nullptr || cn == nullptr) return;
  // The common name is composed only if it comes after the given names, so that it follows fields
  // the user fills in first.
  if (!editorAbove("gn", "cn")) return;
  const QString composed = composeOwnerCommonName(sn->text(), gn->text());
  // An empty result does not erase a common name that is already there.
  if (!composed.isEmpty()) cn->setText(composed);
}

void TEditUserParmsForm::unzrChanged(const QString& text) {
  const bool filled = !trimBlanks(text).isEmpty();
  // Acts only on the step between empty and filled. Without this test, each further character
  // would erase the passport number again.
  if (filled == unzrFilled_) return;
  unzrFilled_ = filled;
  TCompoundEdit* passport = editorOf("velmarPSPNumber");
  TCXEditsEntry* entry = shownEntryByName("velmarPSPNumber");
  if (passport == nullptr || entry == nullptr) return;
  idCardForm_ = filled;
  // Cleared before and after the mask is changed, so that no text of the old form is fitted into
  // the new one.
  passport->clear();
  passport->setEditMask(filled ? QString::fromLatin1(kOwnerIdCardMask) : passportMask_);
  passport->clear();
  entry->setValue("");
  if (QLabel* label = box_->labelOf(passport)) {
    // The ID card caption adds the star for a required field itself. When the field is emptied
    // again, the entry's own caption comes back.
    if (filled)
      label->setText(trText("№ ID-карты") + (entry->canEmpty() ? QString() : QString("*")) + ":");
    else
      label->setText(entryCaption(entry, true) + ":");
  }
}

// Offers a tax number derived from the passport number, provided the tax number is required and
// stands above the passport field.
void TEditUserParmsForm::passportChanged(const QString& text) {
  TCXEditsEntry* tax = shownEntryByName("DRFOU_Code");
  TCompoundEdit* taxEditor = editorOf("DRFOU_Code");
  if (tax == nullptr || taxEditor == nullptr || tax->canEmpty() || !editorAbove("DRFOU_Code", "velmarPSPNumber"))
    return;
  // The proposal follows the passport number as it is typed, until the user
  // writes a tax number of his own.
  const QString proposal = proposeOwnerTaxNumber(text, qs(ownerEditorText(taxEditor)), taxProposal_);
  if (proposal.isEmpty()) return;
  // Remembered so that the next call can tell its own proposal from a number the user entered.
  taxProposal_ = proposal;
  taxEditor->setText(taxProposal_);
}

// ---- field checks

TCString TEditUserParmsForm::fieldCaption(TCXEditsEntry* entry) const { return u8(entryCaption(entry, false)); }

bool TEditUserParmsForm::checkField(TCXEditsEntry* entry) {
  for (const FieldCheck& check : checks_)
    if (!check(this, entry)) return false;
  return true;
}

// Copies what the rules need into a plain structure, so the checks work without widgets.
TOwnerField TEditUserParmsForm::ownerField(TCXEditsEntry* entry) const {
  TOwnerField field;
  field.name = entry->name();
  field.nid = entry->getNid();
  field.value = entry->getValue();
  field.required = !entry->canEmpty();
  TCompoundEdit* editor = box_->editorOfEntry(entry);
  // A field of a node that is not shown has no editor; the state of the entry decides alone then.
  field.enabled = entry->enabled() && (editor == nullptr || editor->isEnabled());
  field.presetByPattern =
      (entry->getFlags() & kOwnerPresetByPattern) != 0 && maker_ != nullptr && maker_->pattern() != nullptr;
  field.alternatives = entry->getAltList();
  return field;
}

bool TEditUserParmsForm::checkRequired(TEditUserParmsForm* form, TCXEditsEntry* entry) {
  TCXEditsList* others = form->maker_ != nullptr ? &form->maker_->editExtensions() : nullptr;
  // Declared outside the lambda because the lambda returns its address. A later lookup overwrites
  // it, so one neighbour's value is available at a time.
  std::string neighbourValue;
  const TOwnerFieldVerdict verdict = checkOwnerRequired(form->ownerField(entry), [&](const std::string& name) {
    TCXEditsEntry* other = others != nullptr ? others->findByName(name.c_str(), true) : nullptr;
    if (other == nullptr) return static_cast<const std::string*>(nullptr);
    neighbourValue = other->getValue();
    return static_cast<const std::string*>(&neighbourValue);
  });
  if (verdict.passes) return true;
  // Any one of several fields would do, so the message lists them all. A name without an entry
  // among the extensions appears as it is written in the list.
  if (verdict.message == TOwnerFieldMessage::kOneOfRequired) {
    TCStringList names;
    names.assignText(entry->getAltList().c_str(), ",");
    TCString text(form->fieldCaption(entry));
    for (int i = 0; i < names.count(); ++i) {
      TCString name(*names.at(i));
      name.trim();
      TCXEditsEntry* other = others != nullptr ? others->findByName(name.c_str(), true) : nullptr;
      text.cat_printf(",%s", other != nullptr ? u8(entryCaption(other, false)).c_str() : name.c_str());
    }
    ownerError(TCString::format(vlmTranslateString("Один из параметров: \"%s\", должен быть обязательно заполнен!"),
                                text.c_str()));
    return false;
  }
  TCString caption = form->fieldCaption(entry);
  // The label on screen may differ from the entry's caption, as with the ID card number, so its
  // text is preferred. The colon and a star are cut off: "Name*:" gives "Name".
  if (TCompoundEdit* editor = form->box_->editorOfEntry(entry)) {
    if (QLabel* label = form->box_->labelOf(editor)) {
      QString text = label->text();
      text.chop(1);
      if (text.endsWith('*')) text.chop(1);
      caption = u8(text);
    }
  }
  ownerError(TCString::format(vlmTranslateString("Параметр \"%s\" должен быть обязательно заполнен!"), caption.c_str()));
  return false;
}

bool TEditUserParmsForm::checkLengthLimit(TEditUserParmsForm* form, TCXEditsEntry* entry) {
  const TOwnerFieldVerdict verdict = checkOwnerLength(form->ownerField(entry));
  if (verdict.passes) return true;
  ownerError(TCString::format(vlmTranslateString("Значение параметра \"%s\" должно быть длиной не больше %d символов!"),
                              form->fieldCaption(entry).c_str(), verdict.limit));
  return false;
}

bool TEditUserParmsForm::checkAnything(TEditUserParmsForm*, TCXEditsEntry*) { return true; }

bool TEditUserParmsForm::checkEmail(TEditUserParmsForm* form, TCXEditsEntry* entry) {
  const TOwnerFieldVerdict verdict = checkOwnerEmail(form->ownerField(entry));
  if (verdict.passes) return true;
  // The rule distinguishes a single forbidden character, which can be named to the user, from an
  // address that is malformed as a whole.
  if (verdict.message == TOwnerFieldMessage::kForbiddenChar) {
    ownerError(TCString::format(vlmTranslateString("Значение параметра \"%s\" не может содержать символ '%c'!"),
                                form->fieldCaption(entry).c_str(), verdict.forbidden));
  } else {
    ownerError(TCString::format(vlmTranslateString("Значение параметра \"%s\" заполнено некорректно!"),
                                form->fieldCaption(entry).c_str()));
  }
  return false;
}

// ---- tree

bool TEditUserParmsForm::tv1Changing() {
  // Runs before the tree leaves a node; false keeps the user there with the focus in the faulty
  // editor. Required fields get the full set of checks here, optional ones only the test for a
  // half-filled mask. acceptValues later checks optional fields too.
  for (int i = 0; i < box_->GetEditorCount(); ++i) {
    TCompoundEdit* editor = box_->GetControls(i);
    TCXEditsEntry* entry = box_->entryAt(i);
    if (entry == nullptr) continue;
    if (auto* h = qobject_cast<TCompoundHistoryEdit*>(editor)) {
      QString text = h->text();
      // Corrected before the value is read below, so the entry receives the capital as well:
      // "sales" becomes "Sales".
      if (!text.isEmpty() && ownerListHas(capitalised_, entry->name()) && text[0] != text[0].toUpper()) {
        text[0] = text[0].toUpper();
        h->setText(text);
      }
    }
    if (!entry->canEmpty()) {
      // The checks read the entry, not the editor, so the typed text has to be stored first.
      entry->setValue(ownerEditorText(editor).str());
      if (!checkField(entry)) {
        editor->setFocus();
        return false;
      }
    } else if (editor->isMasked()) {
      // With the blanks removed, what is left shows whether anything was typed: "12_______" leaves
      // "12" and is refused as incomplete, "_________" leaves nothing and passes.
      QString masked = editor->displayText();
      masked.remove('_');
      if (!trimBlanks(masked).isEmpty() && !editor->hasAcceptableInput()) {
        ownerError(TCString::format(
            vlmTranslateString("Параметр \"%s\" должен быть либо заполнен полностью, либо оставаться пустым!"),
            fieldCaption(entry).c_str()));
        editor->setFocus();
        return false;
      }
    }
  }
  return true;
}

void TEditUserParmsForm::tv1Change(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  auto* entry = static_cast<TCXEditsEntry*>(item->data(0, kOwnerEntryRole).value<void*>());
  if (entry == nullptr) {
    // A heading has nothing to edit, so the selection goes on to its first child. That raises the
    // signal again, and the child is shown by that second call.
    if (item->childCount() > 0) tv1_->setCurrentItem(item->child(0));
    return;
  }
  showEntry(entry);
  applyLocalityRule();
}

// ---- accepting and closing

bool TEditUserParmsForm::checkEntry(TCXEditsEntry* entry, TCXEditsEntry* nodeEntry) {
  // entry is the field to check, nodeEntry the tree node it belongs to. On failure the tab, the
  // node and the editor are brought up in that order, because the editor exists only once its node
  // is in the box.
  if (checkField(entry)) return true;
  pages_->setCurrentWidget(ts1_);
  if (QTreeWidgetItem* item = itemOfEntry(nodeEntry)) {
    selectItemQuietly(item);
    if (box_->getEntry() != nodeEntry) box_->setEntry(nodeEntry);
  }
  if (TCompoundEdit* editor = box_->editorOfEntry(entry)) editor->setFocus();
  return false;
}

// Checks the owner first, then the extensions in their order, and stops at the first fault. The
// maker's options are changed only after everything has passed.
bool TEditUserParmsForm::acceptValues() {
  if (maker_ == nullptr) return false;
  std::vector<TCXEditsEntry*> nodes{ownerEntry_.get()};
  TCXExtList& exts = maker_->editExtensions();
  for (int i = 0; i < exts.count(); ++i) nodes.push_back(exts.at(i));
  for (TCXEditsEntry* node : nodes) {
    // The shown node may hold text that has not reached its entries yet, so it is read before the
    // node is checked.
    if (node == box_->getEntry()) box_->getValues();
    // Simple and set extensions are checked as one value, the others field by field. The owner
    // entry is a mere container, so its fields are checked in any case.
    if (node != ownerEntry_.get() && (node->isSimple() || node->getValueType() == xvtSet)) {
      if (!checkEntry(node, node)) return false;
      continue;
    }
    TCXEditsList* subs = node->subEntries();
    for (int i = 0; subs != nullptr && i < subs->count(); ++i)
      if (!checkEntry(subs->at(i), node)) return false;
  }
  maker_->options() |= reqmaker::kGenerateSignKeys;
  // The request is not for a start certificate.
  setFlagsValue(&maker_->fullExtensions(), "extendedKeyUsage", "tempCertificate", 0, 1, "set", false);
  return true;
}

// Enables the accept button once the password has its minimum length and matches the confirmation.
// The maximum is left to done, which can tell the user about it.
void TEditUserParmsForm::updateAccept() {
  // isHidden reports an explicit hide() and so works before the dialog is on the screen, where
  // isVisible would be false anyway.
  if (grpPassw_->isHidden()) {
    act1_->setEnabled(true);
    return;
  }
  const QString password = PasswordEdit_->text();
  bool on = password.size() >= passMin_;
  if (on && !PasswordConfirm_->isHidden()) on = password == PasswordConfirm_->text();
  act1_->setEnabled(on);
}

TCSecret TEditUserParmsForm::takePassword() const {
  QByteArray bytes = PasswordEdit_->text().toUtf8();
  TCSecret out(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Overwrites the UTF-8 copy before its memory is released; OPENSSL_cleanse is not optimised away
  // as a plain memset could be.
  OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
  return out;
}

// The buttons, Esc and the window's close box all end here, because QDialog::reject also calls
// done. The dialog closes only through the base call, so returning before it keeps the form open.
void TEditUserParmsForm::done(int result) {
  if (result == QDialog::Accepted) {
    // A new password passes the policy before the keys are made.
    if (!grpPassw_->isHidden() && !passwordMeetsPolicy(PasswordEdit_->text(), passMax_)) {
      PasswordEdit_->setFocus();
      return;
    }
    box_->hideDropped();
    QDialog::done(result);
    return;
  }
  // The first attempt to cancel just closes an open drop-down; the question comes with the next
  // one.
  if (box_->haseDropped()) {
    box_->hideDropped();
    return;
  }
  if (showMessageView(trText("Отменить генерацию ключей?"), mkConfirmation, msgButton(mbYes) | msgButton(mbNo)) !=
      mrYes)
    return;
  QDialog::done(result);
}

void TEditUserParmsForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A show event can come more than once, but the editors need to be remade only the first time.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The box knows its width only now: its editors are made again with the
  // values entered so far, so that the captions get their column.
  if (box_->getEntry() != nullptr) {
    // Stores the typed values first, because createEditors replaces the editors that hold them.
    // The locality rule and the focus are lost with the old editors and are set again below.
    box_->getValues();
    box_->createEditors();
    applyLocalityRule();
    if (box_->GetEditorCount() > 0) box_->GetControls(0)->setFocus();
  }
}

void TEditUserParmsForm::keyPressEvent(QKeyEvent* e) {
  // Esc asks before closing, unless it only closes an open drop-down.
  if (e->key() == Qt::Key_Escape && box_->haseDropped()) {
    box_->hideDropped();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Ctrl+Alt+1, Ctrl+Alt+3 and Ctrl+Alt+N once filled the password fields with
// built-in passwords; they do nothing now, in any field.
bool ownerFormerPasswordKey(const QKeyEvent* e) {
  // Shift is part of the mask, so Ctrl+Alt+Shift+1 does not match. The keypad modifier is not, so
  // the keypad's 1 does.
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  if (mods != (Qt::ControlModifier | Qt::AltModifier)) return false;
  return e->key() == Qt::Key_1 || e->key() == Qt::Key_3 || e->key() == Qt::Key_N;
}

bool TEditUserParmsForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    if (ownerFormerPasswordKey(key)) return true;
    if (auto* editor = qobject_cast<TCompoundEdit*>(watched)) {
      TCXEditsEntry* entry = box_->entryOfEditor(editor);
      const bool nameField = entry != nullptr && (ownerNameIs(entry->name(), "sn") || ownerNameIs(entry->name(), "gn"));
      // Returning true swallows the key before the editor sees it. Only surname and given name are
      // restricted, and an entry with xefNoCheckInput is exempt.
      if (nameField && !(entry->getFlags() & xefNoCheckInput) && !ownerKeyPasses(key)) return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TEditUserParmsForm::tmr1Timer() {
  const TCString name = getKBLayoutNameSN3();
  layoutPanel_->setText(qs(name).toUpper());
  // Black for the "eng" layout and maroon for others, so that a different layout stands out while
  // a password is typed unseen.
  layoutPanel_->setStyleSheet(name.equalsIC("eng") ? "color: black" : "color: maroon");
}

// Returns true only if the user accepted. The caller's password is left untouched if the dialog
// was cancelled or did not ask for one, and a null pointer means it is not wanted.
bool editNewKeyParams(TCRequestParamMaker* maker, TCSecret* password, const char* caption) {
  auto* form = new TEditUserParmsForm(programMainForm());
  if (caption != nullptr && *caption != '\0') form->setWindowTitle(qs(caption));
  bool ok = form->loadFromMaker(maker);
  if (ok) ok = form->exec() == QDialog::Accepted;
  // Read before the form is deleted, since its destructor clears the password fields. After exec
  // the dialog is off the screen, so the group is tested with isHidden, not isVisible.
  if (ok && password != nullptr && !form->passwordGroup()->isHidden()) *password = form->takePassword();
  delete form;
  return ok;
}
