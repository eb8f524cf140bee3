#pragma once

#include "DBModel/ShortReplyDB.h"
#include "DBModel/ShortReplyGroupDB.h"
#include "presenter/Presenter.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Session;
namespace store {
class Store;
class WriteContext;
struct StoreChanges;
} // namespace store

// The agent's quick replies as the panel and the editors show them: every
// group ascending by server id, each open group followed by its phrases in
// their order, as row values; which prompt shows instead when nothing usable
// is stored; the download and every change, sent to the server first and
// stored only once the server accepted it.
//
// It follows the store: whatever writes groups, phrases or the shop's mark
// (this list, another one, the download), the rows are read again and
// changed() says so. Two lists over one store show the same thing without
// telling each other. The open state of a group lives in the store, so it is
// shared too. How a change ended is told also once its screen has gone: the
// screen holds the list as a HeldPresenter. Main thread.
class QuickReplyList : public Presenter {
    Q_OBJECT
public:
    static constexpr int kMaxPhraseLength = 700;
    static constexpr int kMaxGroupNameLength = 20;

    // A row: a group, or a phrase of an open group (with its group).
    struct Row {
        bool isGroup = true;
        ShortReplyGroupDB group;
        ShortReplyDB phrase;
    };

    // What shows: the list, or one of the two prompts.
    enum class Shown {
        List,
        // Nothing usable stored and no download yet by this list: "开始同步".
        FirstUse,
        // A download by this list found nothing usable: "添加快捷短语".
        NothingYet,
    };

    // The session's quick replies: in its store, changed and downloaded through its requests. Without a
    // session there is nothing to show, and nothing is sent.
    explicit QuickReplyList(std::shared_ptr<Session> session, QObject* parent = nullptr);
    ~QuickReplyList() override;

    const std::vector<ShortReplyGroupDB>& groups() const { return groups_; }
    const std::vector<Row>& rows() const { return rows_; }
    // The row at the index, or nullptr.
    const Row* rowAt(int index) const;
    Shown shown() const { return shown_; }
    // A download succeeded in this list.
    bool isDownloaded() const { return isDownloaded_; }
    // The prompt's button downloads (else it leads to adding a phrase).
    bool needDownload() const { return needDownload_; }
    bool isSyncing() const { return syncing_; }

    // The group of server id 0 is fixed; its phrases are the agent's like any other.
    static bool isEditable(const Row& row) { return !row.isGroup || row.group.groupID.value_or(0) != 0; }

    // The refusal toast of an edited phrase or group name, "" when it is accepted.
    static QString phraseRefusal(const QString& text);
    static QString groupNameRefusal(const QString& text);

    // Opens the groups of that name and closes every other (an empty name closes all),
    // then says reloaded(name).
    void openOnly(const QString& groupName);
    // Opens a closed group or closes an open one (a group row's index).
    void toggle(int index);

    // Downloads every group in place of the stored ones through the session's requests, then
    // closes every group. Nothing starts while a download of this list runs.
    void sync();

    // Each sends the change and, once the server accepted it, stores it with the
    // group it concerns open (every group closed after a group is deleted or added).
    // The group of id 0 is neither renamed nor deleted: nothing is sent for it.
    void editPhrase(const ShortReplyDB& phrase, const QString& newText);
    void renameGroup(const ShortReplyGroupDB& group, const QString& newName);
    void deletePhrase(const ShortReplyDB& phrase);
    void deleteGroup(const ShortReplyGroupDB& group);
    // done(true) once the server accepted and the store holds the group or phrase.
    void addGroup(const QString& name, std::function<void(bool)> done);
    // A phrase over the length limit is refused with a toast before anything is sent.
    void addPhrase(const QString& text, const ShortReplyGroupDB& group, std::function<void(bool)> done);

signals:
    // The rows or the prompt changed.
    void changed();
    // The list was reloaded on this list's behalf with that group open ("" all closed).
    void reloaded(const QString& groupName);
    void syncingChanged(bool syncing);
    // The server answered a change this list sent; stored: it accepted and the store holds it.
    void changeAnswered(bool stored);
    // A download ended: 0 groups stored, 1 failed (nothing changed), 2 the server has none.
    void syncFinished(int result);

private:
    struct Change;
    void send(const Change& change);
    void storeChanged(const store::StoreChanges& changes);
    // Reads the rows (when asked) and decides what shows; says changed() when anything did.
    void refresh(bool withRows);
    void readRows();
    Shown decideShown();
    bool write(const char* what, const std::function<void(store::WriteContext&)>& block);
    void setSyncing(bool syncing);

    const std::shared_ptr<Session> session_;
    std::shared_ptr<store::Store> store_;
    int storeToken_ = 0;
    std::vector<ShortReplyGroupDB> groups_;
    std::vector<Row> rows_;
    Shown shown_ = Shown::FirstUse;
    bool isDownloaded_ = false;
    bool needDownload_ = false;
    bool syncing_ = false;
    // A refresh runs; one asked for meanwhile (by its own write) runs after it.
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    bool rowsWanted_ = false;
};
