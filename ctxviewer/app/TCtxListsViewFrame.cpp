/*
 * Shows a key container as a tree of certificates, requests, private keys and storage keys, with
 * an HTML pane for the selected one. rebuild() makes the nodes from the container's lists and
 * hangs raw object or record pointers and a picture index on them, and the selection handler, the
 * colouring and the deletions read these back. The nodes therefore hold good only as long as the
 * records behind them, and deleteSelected() rebuilds the tree after each attempt. Deletions ask
 * first, change the container in memory, then call its update() and report the result.
 */
#include "ctxviewer/app/TCtxListsViewFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>

#include "api/csp/x509_csp.h"
#include "core/container/keys_context.h"
#include "core/container/keys_list.h"
#include "core/container/obj_buffer.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/records/identifier.h"
#include "core/records/private_key_record.h"
#include "core/records/record_base.h"
#include "core/requests/req_ctx.h"
#include "core/requests/x509_req.h"
#include "ctxviewer/app/AppImages.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/framework/HtmlView.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/messages.h"

namespace {
constexpr const char* kChooseObjectHtml =
    "<center><font color=\"green\"><b>Для просмотра выделите требуемый объект</b></font></center>";
constexpr const char* kNoObjectHtml =
    "<center><font color=\"maroon\"><b>Отсутствует связанный PKI-объект</b></font></center>";
// Tells the two kinds of private key apart: a record with this flag gets picture 8, one without it
// picture 9. That the flag and the picture are both 8 is a coincidence; they are separate numbers.
constexpr uint32_t kKeyAgreementRecord = 8;
// Records with this flag are listed with a leading "@", which deletePrivateKey() has to strip
// again before it compares IDs.
constexpr uint32_t kNotStoredRecord = 0x800000;

struct MenuItemName {
  const char* objectName;
  const char* text;
};
// The order matters: the constructor puts separators before entries 1 and 3, which gives Save,
// then Status and Delete, then Change, Add Encode and ActLock. Its loop bound of 6 must follow the
// length of this table.
constexpr MenuItemName kMenuItems[] = {{"saveMI", "Save"},       {"statusMI", "Status"},
                                       {"deleteMI", "Delete"},   {"ChangeMI", "Change"},
                                       {"addEncodeMI", "Add Encode"}, {"ActLockMI", "ActLock"}};

// Gives null for a null node and also for a node without that role, since an unset QVariant
// converts to a null pointer. The void* carries no type, so callers must cast to the type that
// fillGroup() stored under the role.
void* detailsDataOf(const QTreeWidgetItem* node, int role) {
  return node != nullptr ? node->data(0, role).value<void*>() : nullptr;
}

// Counts the ancestors: 0 for a top-level node and also for null, 1 for a group such as
// "Сертификаты", 2 for a certificate in it. A storage key has depth 1, because its group is itself
// top-level.
int detailsDepthOf(const QTreeWidgetItem* node) {
  int d = 0;
  for (const QTreeWidgetItem* p = node != nullptr ? node->parent() : nullptr; p != nullptr; p = p->parent()) ++d;
  return d;
}

// Any result other than mrYes counts as a refusal, so the deletions go on only after an explicit
// Yes.
bool detailsAskYes(const TCString& text) {
  return showMessageView(qs(text), mkConfirmation, msgButton(mbYes) | msgButton(mbNo)) == mrYes;
}
void detailsInfo(const TCString& text) { showMessageView(qs(text), mkInformation, msgButton(mbOK)); }
void detailsError(const TCString& text) { showMessageView(qs(text), mkError, msgButton(mbOK)); }
// What a node shows of its object: a stored request record shows the
// request it holds (its owner's name and its view), other objects themselves.
TVyX509Base* shownObject(TVyX509Base* object) {
  // A request record without a request in it falls through and is shown as itself.
  if (auto* record = dynamic_cast<TVyX509ReqCtx*>(object))
    if (TVyX509Req* request = record->getReq()) return request;
  return object;
}

}  // namespace

// The pictures and the HTML pane must exist before the last step, because both of its branches end
// in rebuild(), which uses them. The child widgets belong to the Qt parent tree and need no
// deletion here.
TCtxListsViewFrame::TCtxListsViewFrame(QWidget* owner, TVyX509Csp* csp) : QWidget(owner), csp_(csp) {
  setObjectName("TCtxListsViewFrame");
  resize(858, 476);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* spl1 = new QSplitter(Qt::Horizontal, this);
  spl1->setObjectName("spl1");
  layout->addWidget(spl1);
  tv1_ = new QTreeWidget(spl1);
  tv1_->setObjectName("tv1");
  tv1_->setHeaderHidden(true);
  tv1_->setIndentation(19);
  tv1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tv1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv1_->setStyleSheet("QTreeView::item:selected:!active { background: #CCDAE8; color: palette(button-text); }");
  initAppImages();
  rsmglstPage_ = new TResImageList(this);
  rsmglstPage_->setObjectName("rsmglstPage");
  rsmglstPage_->LoadFromResource("BMP_RootCaMainPageControl");
  htmlvwr1_ = newHtmlView(spl1);
  htmlvwr1_->setObjectName("htmlvwr1");
  // The pane only displays generated HTML; a click on a link must not make the browser replace the
  // object's view with another document.
  htmlvwr1_->setOpenLinks(false);
  htmlvwr1_->setFont(QFont("Tahoma", 8));
  applyHtmlBackground(htmlvwr1_);
  spl1->setSizes({295, 563});
  pm1_ = new QMenu(this);
  pm1_->setObjectName("pm1");
  for (int i = 0; i < 6; ++i) {
    if (i == 1 || i == 3) pm1_->addSeparator();
    auto* a = new QAction(kMenuItems[i].text, this);
    a->setObjectName(kMenuItems[i].objectName);
    pm1_->addAction(a);
  }
  tv1_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tv1_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right click first makes the node under the cursor current, so the selection handler has
    // run and the menu acts on that node. A click on empty space keeps the current node.
    if (QTreeWidgetItem* node = tv1_->itemAt(at)) tv1_->setCurrentItem(node);
    pm1_->exec(tv1_->viewport()->mapToGlobal(at));
  });
  // tv1Change() comes first so that listeners of selectionChanged() already see the new
  // selectedObject(). The repaint is needed on each change because the current node loses its mark
  // colour and the one left behind gets it back.
  connect(tv1_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node, QTreeWidgetItem*) {
    tv1Change(node);
    paintNodes();
    emit selectionChanged();
  });
  cmpstrg1_ = new TCCompStorage(this);
  cmpstrg1_->setProperty("RegKey", QString("Software\\Velmar\\CX509"));
  cmpstrg1_->setProperty("ValueName", QString("%FORMNAME%"));
  // A frame keeps its tree's width itself: restored here, stored when it goes.
  cmpstrg1_->SetStoredProps({"tv1.Width"});
  cmpstrg1_->restore();
  if (csp != nullptr) setContainer(csp->container());
  else rebuild();
}

// The width is stored in the destructor body, while the tree still exists; the child widgets are
// destroyed only later, by the QWidget base.
TCtxListsViewFrame::~TCtxListsViewFrame() { cmpstrg1_->store(); }

// Matches the visible text, the object name or the name left by bindMenuItem(), so "Delete" and
// "deleteMI" find the same item. The first match in menu order wins; null when there is none.
QAction* TCtxListsViewFrame::menuItem(const char* name) const {
  for (QAction* a : pm1_->actions())
    if (a->text() == name || a->objectName() == name || a->property("vyItemName").toString() == name) return a;
  return nullptr;
}

void TCtxListsViewFrame::bindMenuItem(const char* name, QAction* action) {
  QAction* old = menuItem(name);
  if (old == nullptr || action == nullptr || old == action) return;
  // The replacement has a text of its own, so it remembers the text of the item it replaces and
  // menuItem() can still find it by that.
  action->setProperty("vyItemName", old->text());
  // Inserted before the old item is removed, since the old item marks the position. Removal does
  // not delete the old action; it stays a child of the frame.
  pm1_->insertAction(old, action);
  pm1_->removeAction(old);
}

// The frame does not own the container and keeps pointers into it, so pass null or another
// container before the current one goes away. The rebuild drops the old nodes without following
// their pointers.
void TCtxListsViewFrame::setContainer(TCBaseUserKeysContext* container) {
  container_ = container;
  rebuild();
}

void TCtxListsViewFrame::showMessageHtml(const char* html) { htmlvwr1_->setHtml(trText(html)); }

// The list's type decides how a record is read: as a private key (1, 2, 7), as a PKI object (3, 4)
// or as a storage key (6). The image argument counts only for PKI objects. A node belongs to the
// group once added, so a record skipped after its node was made must delete that node.
void TCtxListsViewFrame::fillGroup(QTreeWidgetItem* group, TCSBaseKeysList& list, int image) {
  const int type = list.getType();
  for (int i = 0; i < list.getCount(); ++i) {
    TCSBaseBuff* record = list.at(i);
    if (record == nullptr) continue;
    auto* node = new QTreeWidgetItem();
    if (type == 1 || type == 2 || type == 7) {
      TCPrivateEVPKey* key = list.asPrivateKey(i);
      if (key == nullptr) {
        delete node;
        continue;
      }
      TCString text = key->keyID().asHex();
      if (record->checkFlags(kNotStoredRecord)) text = TCString("@") + text;
      node->setText(0, qs(text));
      // A key node carries the certificate or request related to the key, not the key itself. With
      // null here the pane reports that there is no linked object, and deletePrivateKey() has to
      // find the key by the node's text.
      node->setData(0, kObjectRole, QVariant::fromValue<void*>(container_->findRelatedPKIObject(key)));
      // This picture index is more than decoration: deletePrivateKey() reads 8 back as a
      // key-agreement key.
      node->setData(0, kImageRole, record->checkFlags(kKeyAgreementRecord) ? 8 : 9);
    } else if (type == 3 || type == 4) {
      auto* objRecord = dynamic_cast<TCX509ObjBuffer*>(record);
      TVyX509Base* object = objRecord != nullptr ? objRecord->object() : nullptr;
      if (object == nullptr) {
        delete node;
        continue;
      }
      // The name comes from the request inside a request record, but the node keeps the stored
      // object, which deleteObject() compares with the container's own records.
      const TCString name = shownObject(object)->commonName();
      TCString text = record->checkFlags(kNotStoredRecord)
                          ? TCString("@") + name
                          : TCString::format("%s (%s)", name.c_str(), object->getKeyIDStr().c_str());
      node->setText(0, qs(text));
      node->setData(0, kObjectRole, QVariant::fromValue<void*>(object));
      node->setData(0, kImageRole, image);
    } else if (type == 6) {
      TCIdentifier* id = record->getID();
      node->setText(0, qs(id != nullptr ? id->asHex() : record->asHex()));
      // Only storage keys use the record role. Their object role stays empty, so selecting one
      // leaves selectedObject() null.
      node->setData(0, kRecordRole, QVariant::fromValue<void*>(record));
    }
    group->addChild(node);
  }
}

void TCtxListsViewFrame::rebuild() {
  // clear() below deletes the nodes these members point to. A group that has no records is not
  // created again and its member stays null, so users of these members must allow for null.
  certificatesNode_ = requestsNode_ = activeKeysNode_ = nextKeysNode_ = previousKeysNode_ = storageKeysNode_ = nullptr;
  selectedObject_ = nullptr;
  tv1_->setUpdatesEnabled(false);
  {
    // Without the blocker, clearing could change the current item and run the selection handler on
    // nodes whose objects may already be deleted. It also means that the clearing itself does not
    // emit selectionChanged().
    const QSignalBlocker block(tv1_);
    tv1_->clear();
  }
  if (container_ != nullptr) {
    auto group = [this](QTreeWidgetItem* parent, const char* text, int image) {
      auto* node = new QTreeWidgetItem({trText(text)});
      node->setData(0, kImageRole, image);
      if (parent != nullptr) parent->addChild(node);
      else tv1_->addTopLevelItem(node);
      return node;
    };
    QTreeWidgetItem* open = group(nullptr, "Открытые ключи", -1);
    if (container_->certificates().getCount() > 0) {
      certificatesNode_ = group(open, "Сертификаты", 2);
      fillGroup(certificatesNode_, container_->certificates(), 2);
    }
    if (container_->requests().getCount() > 0) {
      requestsNode_ = group(open, "Запросы", 7);
      fillGroup(requestsNode_, container_->requests(), 7);
      requestsNode_->setExpanded(true);
    }
    open->setExpanded(true);
    QTreeWidgetItem* privates = group(nullptr, "Личные ключи", -1);
    if (container_->activeKeys().getCount() > 0) {
      activeKeysNode_ = group(privates, "Действующие", 0);
      fillGroup(activeKeysNode_, container_->activeKeys(), 0);
      activeKeysNode_->setExpanded(true);
    }
    if (container_->newKeys().getCount() > 0) {
      nextKeysNode_ = group(privates, "Очередные", 6);
      fillGroup(nextKeysNode_, container_->newKeys(), 6);
      nextKeysNode_->setExpanded(true);
    }
    if (container_->prevKeys().getCount() > 0) {
      previousKeysNode_ = group(privates, "Предыдущие", 10);
      fillGroup(previousKeysNode_, container_->prevKeys(), 10);
      previousKeysNode_->setExpanded(true);
    }
    if (container_->storageKeys().getCount() > 0) {
      // This group is top-level, unlike the other record groups, so its keys sit at depth 1 and
      // are recognised by their parent instead of their depth.
      storageKeysNode_ = group(nullptr, "Ключи хранения", -1);
      fillGroup(storageKeysNode_, container_->storageKeys(), -1);
      storageKeysNode_->setExpanded(true);
    }
    privates->setExpanded(true);
    showMessageHtml(kChooseObjectHtml);
  } else {
    showMessageHtml(kNoObjectHtml);
  }
  // Each node shows the picture of its image index (none for -1).
  for (QTreeWidgetItemIterator it(tv1_); *it != nullptr; ++it) {
    const QVariant image = (*it)->data(0, kImageRole);
    // Storage key nodes have no image index at all and are passed over.
    if (image.isValid()) (*it)->setIcon(0, appImageIcon(rsmglstPage_, image.toInt()));
  }
  paintNodes();
  tv1_->setUpdatesEnabled(true);
}

void TCtxListsViewFrame::paintNodes() {
  // Key-agreement-only objects stand out on their own colour.
  const QColor agreement = colorFromBGR(0xF8EADC);
  QTreeWidgetItemIterator it(tv1_);
  for (; *it != nullptr; ++it) {
    QTreeWidgetItem* node = *it;
    auto* object = static_cast<TVyX509Base*>(detailsDataOf(node, kObjectRole));
    bool mark = false;
    // The current node is left unmarked so that the mark does not mix with the selection colour.
    if (object != nullptr && node != tv1_->currentItem() && node->parent() != storageKeysNode_) {
      const unsigned flags = object->getFlags();
      // Both bits count: flags 0x10000 give the mark, while 0x30000 do not, because the second bit
      // cancels it.
      mark = (flags & 0x10000) && !(flags & 0x20000);
    }
    node->setBackground(0, mark ? QBrush(agreement) : QBrush());
  }
}

// The selected object is cleared first, so groups, storage keys and an empty selection all leave
// it null. With no node at all the pane keeps its last content.
void TCtxListsViewFrame::tv1Change(QTreeWidgetItem* node) {
  selectedObject_ = nullptr;
  if (node == nullptr) return;
  const int depth = detailsDepthOf(node);
  auto* object = static_cast<TVyX509Base*>(detailsDataOf(node, kObjectRole));
  // Only certificates, requests and private keys lie deeper than 1; groups and storage keys are
  // handled further down.
  if (depth > 1) {
    if (object != nullptr) {
      selectedObject_ = object;
      TCString view;
      shownObject(object)->getView(view, false, nullptr);
      htmlvwr1_->setHtml(qs(view));
    } else {
      showMessageHtml(kNoObjectHtml);
    }
    return;
  }
  auto* record = static_cast<TCSBaseBuff*>(detailsDataOf(node, kRecordRole));
  if (record != nullptr && node->parent() == storageKeysNode_) {
    // The text passes through format(), hence the doubled percent sign in the width. The size is
    // turned from bytes into bits, so a 32-byte record shows 256. The node text is escaped because
    // it goes into HTML.
    const TCString html = TCString::format(
        vlmTranslateString("<br><table width=25%%><tr><td><b>ID ключа:</b></td><td><font color=navy>%s</font></td>"
                           "</tr><tr><td><b>Длина:</b></td><td><font color=navy>%d бит</font></td></tr></table>"),
        u8(htmlEscaped(u8(node->text(0)))).c_str(), record->getSize() * 8);
    htmlvwr1_->setHtml(qs(html));
    return;
  }
  showMessageHtml(kChooseObjectHtml);
}

bool TCtxListsViewFrame::canDelete() const {
  QTreeWidgetItem* node = tv1_->currentItem();
  if (node == nullptr) return false;
  // Depth 2 covers certificates, requests and private keys. Storage keys need the second test,
  // whose null check keeps top-level nodes, which have a null parent, from matching a missing
  // group.
  return detailsDepthOf(node) == 2 || (storageKeysNode_ != nullptr && node->parent() == storageKeysNode_);
}

// Knows only the three private key groups. deleteSelected() relies on null for the others to tell
// a private key from the rest.
TCSBaseKeysList* TCtxListsViewFrame::listOfGroup(const QTreeWidgetItem* group) const {
  if (container_ == nullptr || group == nullptr) return nullptr;
  if (group == activeKeysNode_) return &container_->activeKeys();
  if (group == nextKeysNode_) return &container_->newKeys();
  if (group == previousKeysNode_) return &container_->prevKeys();
  return nullptr;
}

bool TCtxListsViewFrame::deleteSelected() {
  QTreeWidgetItem* node = tv1_->currentItem();
  if (node == nullptr || container_ == nullptr) return false;
  bool done = false;
  if (storageKeysNode_ != nullptr && node->parent() == storageKeysNode_) {
    done = deleteStorageKey(node);
  } else if (detailsDepthOf(node) == 2) {
    QTreeWidgetItem* group = node->parent();
    if (group == certificatesNode_ || group == requestsNode_)
      done = deleteObject(node);
    else if (listOfGroup(group) != nullptr)
      done = deletePrivateKey(node);
  }
  // Runs even after a refusal or an error, because a deletion may have removed the records the
  // nodes point to. The node variable must not be used after this.
  rebuild();
  return done;
}

bool TCtxListsViewFrame::deleteObject(QTreeWidgetItem* node) {
  auto* object = static_cast<TVyX509Base*>(detailsDataOf(node, kObjectRole));
  if (object == nullptr) return false;
  // The name and caption are taken now for the messages after the deletion, when the object may no
  // longer exist.
  const TCString owner = object->commonName();
  const TCString kind(object->gi_caption());
  TCString question =
      TCString::format(vlmTranslateString("Подтвердите удаление %s ключей владельца \"%s\"."), kind.c_str(), owner.c_str());
  // Adds the warning about the medium if a certificate record of this very object is flagged
  // volatile. Only the certificate list is searched, so a request does not bring it up.
  bool onToken = false;
  for (int i = 0; i < container_->certificates().getCount(); ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(container_->certificates().at(i));
    onToken |= record->object() == object && record->checkFlags(kRecordVolatile);
  }
  if (onToken) {
    question += "\n";
    question += TCString::format(vlmTranslateString("Сертификат будет безвозвратно удален с носителя \"%s\"."),
                                 container_->fileName());
  }
  if (!detailsAskYes(question)) return false;
  bool bound = false;
  // Private key nodes carry their related object, so the same pointer on another node shows that
  // something else in the tree is tied to this object.
  for (QTreeWidgetItemIterator it(tv1_); *it != nullptr; ++it)
    if (*it != node && detailsDataOf(*it, kObjectRole) == object) bound = true;
  bool withKeys = false;
  const bool isCertificate = object->getClass() == kVyXClassCertificate;
  // The second question is asked only when there is such a tie. Answering No here does not cancel;
  // it deletes the certificate or request and leaves the keys.
  if (bound) {
    withKeys = detailsAskYes(TCString::format(vlmTranslateString("Удалить личные ключи, связанные с %s ключей владельца \"%s\"?"),
                                       vlmTranslateString(isCertificate ? "сертификатом" : "запросом на сертификат"),
                                       owner.c_str()));
  }
  const TCIdentifier id(object->getKeyID());
  unsigned code;
  if (withKeys)
    code = container_->deleteAllKeyData(id);
  else if (isCertificate)
    code = container_->deleteCertificate(id);
  else
    code = container_->deleteRequest(id, false);
  selectedObject_ = nullptr;
  // update() runs only if the deletion succeeded, so the error below may come from either step.
  if (!vyIsError(code)) code = container_->update();
  if (vyIsError(code)) {
    detailsError(TCString::format(vlmTranslateString("Удаление %s ключей владельца \"%s\". %s!"), kind.c_str(),
                               owner.c_str(), VRTL_GetTextMessage(code)));
    return false;
  }
  TCString text = TCString::format(vlmTranslateString("%s, владелец - \"%s\", "), object == nullptr ? "" : kind.c_str(),
                                   owner.c_str());
  text += vlmTranslateString(withKeys ? "и связанные с ним личные ключи успешно удалены из контейнера."
                                      : "успешно удален из контейнера.");
  detailsInfo(text);
  return true;
}

bool TCtxListsViewFrame::deletePrivateKey(QTreeWidgetItem* node) {
  TCSBaseKeysList* list = listOfGroup(node->parent());
  if (list == nullptr) return false;
  TCString id = u8(node->text(0));
  if (id.startsWith("@")) id = id.subString(1);
  // The ID alone does not decide, as a signature key and a key-agreement key could share it. If
  // two records have ID AB12 and one has the key-agreement flag, a node with picture 8 finds that
  // one and a node with picture 9 the other.
  const bool agreement = node->data(0, kImageRole).toInt() == 8;
  int index = -1;
  for (int i = 0; i < list->getCount() && index < 0; ++i) {
    TCPrivateEVPKey* key = list->asPrivateKey(i);
    if (key != nullptr && key->keyID().asHex().equalsIC(id.c_str()) &&
        list->at(i)->checkFlags(kKeyAgreementRecord) == agreement)
      index = i;
  }
  if (index < 0) {
    detailsError(TCString::format(vlmTranslateString("Ошибка поиска личного ключа с ID=%s в загруженном контейнере!"),
                               u8(node->text(0)).c_str()));
    return false;
  }
  TCSBaseBuff* record = list->at(index);
  // The question names the key itself: its owner only where a certificate or
  // request of its own says so, and the token it is deleted from.
  TVyX509Base* related = list->asPrivateKey(index)->attached();
  const TCString keyId = list->asPrivateKey(index)->keyID().asHex();
  // Without an attached object the key ID stands in for the owner, so the result messages still
  // name something.
  const TCString owner = related != nullptr ? related->commonName() : keyId;
  const char* kind = vlmTranslateString(agreement ? "связи" : "подписи");
  TCString question =
      related != nullptr
          ? TCString::format(vlmTranslateString("Подтвердите удаление личного ключа %s владельца \"%s\", ID:%s."), kind,
                             owner.c_str(), keyId.c_str())
          : TCString::format(vlmTranslateString("Подтвердите удаление личного ключа %s без сертификата, ID:%s."), kind,
                             keyId.c_str());
  if (record->checkFlags(kRecordVolatile)) {
    question += "\n";
    question += TCString::format(vlmTranslateString("Ключ будет безвозвратно удален с носителя \"%s\"."),
                                 container_->fileName());
  }
  if (!detailsAskYes(question)) return false;
  // Must come before deleteBuff(), while the record is still in its list. The record pointer is
  // not used after that call.
  container_->checkPKeyDeletion(record);
  list->deleteBuff(record);
  container_->setModified(true);
  selectedObject_ = nullptr;
  const unsigned code = container_->update();
  if (vyIsError(code)) {
    detailsError(TCString::format(vlmTranslateString("Удаление личного ключа %s владельца \"%s\". %s!"), kind,
                               owner.c_str(), VRTL_GetTextMessage(code)));
    return false;
  }
  detailsInfo(TCString::format(vlmTranslateString("Личный ключ %s владельца \"%s\" успешно удален из контейнера."), kind,
                            owner.c_str()));
  return true;
}

bool TCtxListsViewFrame::deleteStorageKey(QTreeWidgetItem* node) {
  auto* record = static_cast<TCSBaseBuff*>(detailsDataOf(node, kRecordRole));
  if (record == nullptr) return false;
  // Unlike a private key, a storage key is deleted through the record pointer on its node; the ID
  // text serves only the messages. The owner name is empty when the frame was made without a csp.
  const TCString id = u8(node->text(0));
  const TCString owner = csp_ != nullptr ? csp_->commonName() : TCString();
  if (!detailsAskYes(TCString::format(vlmTranslateString("Подтвердите удаление ключа хранения,ID:%s, владельца \"%s\"."),
                               id.c_str(), owner.c_str())))
    return false;
  container_->storageKeys().deleteBuff(record);
  container_->setModified(true);
  selectedObject_ = nullptr;
  const unsigned code = container_->update();
  if (vyIsError(code)) {
    detailsError(TCString::format(vlmTranslateString("Удаление ключа хранения владельца \"%s\", ID:%s. %s!"),
                               owner.c_str(), id.c_str(), VRTL_GetTextMessage(code)));
    return false;
  }
  detailsInfo(TCString::format(vlmTranslateString("Ключ хранения владельца \"%s\",ID:%s, успешно удален из контейнера."),
                            owner.c_str(), id.c_str()));
  return true;
}

void TCtxListsViewFrame::updateChangeAction(QAction* action) {
  if (action == nullptr) return;
  QTreeWidgetItem* node = tv1_->currentItem();
  // The action is shown only for a key directly under the active keys group; the group node itself
  // and the next and previous keys hide it.
  const bool active = node != nullptr && activeKeysNode_ != nullptr && node->parent() == activeKeysNode_;
  action->setVisible(active);
  if (active) {
    action->setText(trText("Сменить ключ"));
    // The part before the bar becomes the tooltip and the part after it the status tip. The split
    // happens after trText(), so a translation has to keep the bar.
    action->setToolTip(trText("Сменить ключ|Выполнить смену выбранного личного ключа").section('|', 0, 0));
    action->setStatusTip(trText("Сменить ключ|Выполнить смену выбранного личного ключа").section('|', 1));
  }
}
