// The one road into a profile and out of it: two copies of the program on
// one PROFILES, locks that cannot be had, secrets others can read, and the
// mode of every file a profile's run leaves.

#include "app/ProfileSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "app/LogBook.h"
#include "app/LogJournal.h"

namespace tovik {
namespace {

using test::Escaped;
using test::ReadFileBytes;
using test::WriteFileBytes;

// One running copy of the program: its own context, journal and session.
struct Copy {
    explicit Copy(const std::string& dir) : context(dir) {
        session.SetTeller([this](const std::string& text) { told.push_back(text); });
    }
    void Load(const std::string& name, bool mustExist = false) {
        session.Adopt(name, {}, session.Claim(name, {}, mustExist));
    }
    void Receive(const std::string& line) {
        book.Append(line);
        book.Sync();
    }
    ProfileContext context;
    LogBook book;
    ProfileSession session{context, book};
    std::vector<std::string> told;
};

class ProfileSessionTest : public ::testing::Test {
protected:
    ProfileSessionTest() { test::EnsureApp(); }
    std::string File(const std::string& name) const { return dir.Profiles() + "/" + name; }
    QStringList Files() const {
        return QDir(QString::fromStdString(dir.Profiles())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    test::ScratchDir dir;
};

// Deleting a profile and ending: the first copy's journal leaves before its
// lock does, and a journal is only ever removed by the copy that wrote it.
TEST_F(ProfileSessionTest, TwoCopiesRacingOnDeletionAndExitNeverTakeEachOthersJournal) {
    dir.MakeProfilesDir();
    WriteFileBytes(File("anna.ini"), "");
    auto first = std::make_unique<Copy>(dir.Path());
    first->Load("anna");
    first->Receive("erste 1");
    first->session.Drop();  // "Lö&schen" of any profile
    EXPECT_EQ(Files(), (QStringList{"anna.ini", "anna.lock"})) << "no journal left behind unlocked";

    Copy second(dir.Path());
    second.Load("anna");
    second.Receive("zweite 1");
    first->Receive("erste 2");  // no profile: waits in memory
    first->session.SaveLog([](const std::string&) { FAIL() << "nothing to save without a profile"; });
    first.reset();
    EXPECT_EQ(ReadFileBytes(File("anna.log.parked")), "zweite 1\r\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(File("anna.log"))));

    // The journal's name taken by another file (a copy that ignores locks):
    // the end removes nothing of it.
    ASSERT_EQ(::rename(File("anna.log.parked").c_str(), File("mine").c_str()), 0);
    WriteFileBytes(File("anna.log.parked"), "fremd\r\n");
    second.session.SaveLog([&](const std::string& log) { second.book.SaveTo(log, {{0, second.book.Size(), {}}}); });
    EXPECT_EQ(ReadFileBytes(File("anna.log")), "zweite 1\r\n");
    EXPECT_EQ(ReadFileBytes(File("anna.log.parked")), "fremd\r\n");
}

// A crash's lines stay whole: ended without a save, a copy's last lines are
// on the disk before its lock goes, and the next copy folds them all.
TEST_F(ProfileSessionTest, ACopyEndedWithoutSavingLeavesEveryLineForTheNext) {
    dir.MakeProfilesDir();
    WriteFileBytes(File("anna.ini"), "");
    WriteFileBytes(File("anna.log"), "alt\r\n");
    auto first = std::make_unique<Copy>(dir.Path());
    first->Load("anna");
    first->Receive("eins");
    first->book.Append("zwei, noch nicht auf der Platte");
    first.reset();
    Copy second(dir.Path());
    second.Load("anna");
    EXPECT_EQ(Escaped(ReadFileBytes(File("anna.log"))), Escaped("alt\r\neins\r\nzwei, noch nicht auf der Platte\r\n"));
}

// Switching to a profile whose leftover cannot be folded: the journal joins
// that leftover, so nothing stays at the old profile's place once its lock
// is gone, and the fault is told.
TEST_F(ProfileSessionTest, ASwitchWhoseFoldFailsLeavesNothingAtTheOldPlace) {
    dir.MakeProfilesDir();
    for (const char* name : {"anna.ini", "bert.ini"}) WriteFileBytes(File(name), "");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(File("bert.log"))));
    WriteFileBytes(File("bert.log.parked"), "tot\r\n");
    Copy copy(dir.Path());
    copy.Load("anna");
    copy.Receive("eins");
    copy.Load("bert");
    copy.Receive("zwei");
    EXPECT_EQ(copy.told, std::vector<std::string>{"Datei " + File("bert.log") + " kann nicht erstellt werden"});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(File("anna.log.parked"))));
    EXPECT_EQ(Escaped(ReadFileBytes(File("bert.log.parked"))), Escaped("tot\r\neins\r\nzwei\r\n"));
    Copy other(dir.Path());
    EXPECT_NO_THROW(other.Load("anna"));
}

// Runs f as an ordinary user when the tests run as root, who may open any
// file: a root-owned lock file is what a later run without sudo meets.
template <typename F>
bool AsOrdinaryUser(F&& f) {
    if (::geteuid() != 0) return f();
    const pid_t child = ::fork();
    if (child == 0) _exit(::setuid(65534) == 0 && f() ? 0 : 1);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A lock file that cannot be written is locked read-only; where no lock can
// be had at all, the profile is refused, saying why.
TEST_F(ProfileSessionTest, ALockIsTakenReadOnlyOrTheProfileIsRefusedSayingWhy) {
    dir.MakeProfilesDir();
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755) | ::chmod(dir.Profiles().c_str(), 0777), 0);
    WriteFileBytes(File("anna.ini"), "");
    WriteFileBytes(File("anna.lock"), "");
    ASSERT_EQ(::chmod(File("anna.ini").c_str(), 0644) | ::chmod(File("anna.lock").c_str(), 0444), 0);
    EXPECT_TRUE(AsOrdinaryUser([&] {
        ProfileContext first(dir.Path()), second(dir.Path());
        ProfileLock held = first.LockProfile("anna", "anna");
        try {
            second.LockProfile("anna", "anna");
        } catch (const ProfileInUseError&) {
            return held.Held();
        }
        return false;
    }));

    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(File("bert.lock"))));
    WriteFileBytes(File("bert.ini"), "");
    Copy copy(dir.Path());
    try {
        copy.Load("bert");
        ADD_FAILURE() << "loaded without a lock";
    } catch (const ProfileRefused& refusal) {
        EXPECT_EQ(refusal.What(), ProfileRefused::Kind::Permanent);
        EXPECT_EQ(Escaped(refusal.what()),
                  Escaped("Das Profil \"bert\" wird nicht geladen: die Sperrdatei " + File("bert.lock") +
                          " ist nicht nutzbar (dort steht ein Ordner). Ohne Sperre k\xF6nnte ein zweiter Tovik-B0T es "
                          "zugleich laden."));
    }
    EXPECT_FALSE(copy.session.Loaded());
}

// A password or a client key that others can read is told once per load,
// with the command that fixes it.
TEST_F(ProfileSessionTest, SecretsOthersCanReadAreToldWithTheFix) {
    dir.MakeProfilesDir();
    const std::string key = dir.Path() + "/it's.pem";
    WriteFileBytes(key, "-----BEGIN PRIVATE KEY-----\n");
    WriteFileBytes(File("anna.ini"), "[IRC]\r\nSASLPassword=geheim\r\nTLSClientCert=" + key + "\r\n");
    WriteFileBytes(File("bert.ini"), "[IRC]\r\nSASLPassword=\r\n");
    for (const std::string& file : {key, File("anna.ini"), File("bert.ini")}) ::chmod(file.c_str(), 0644);
    Copy copy(dir.Path());
    copy.Load("bert");
    EXPECT_TRUE(copy.told.empty()) << "no password, nothing to say";
    copy.Load("anna");
    EXPECT_EQ(copy.told, (std::vector<std::string>{
                             "Das Profil " + File("anna.ini") +
                                 " enth\xE4lt das Passwort (SASLPassword) und ist f\xFCr andere Benutzer lesbar. "
                                 "Abhilfe: chmod 600 '" + File("anna.ini") + "'",
                             "Der Schl\xFCssel in TLSClientCert (" + key +
                                 ") ist f\xFCr andere Benutzer lesbar. Abhilfe: chmod 600 '" + dir.Path() +
                                 "/it'\\''s.pem'"}));
    for (const std::string& file : {key, File("anna.ini")}) ::chmod(file.c_str(), 0600);
    copy.told.clear();
    copy.Load("anna");
    EXPECT_TRUE(copy.told.empty());
}

// Under a loose and a strict umask, everything a profile's run writes is the
// user's alone: the folder, lock, journal, the log made by a fold and the
// log saved at the end.
TEST_F(ProfileSessionTest, EveryFileOfAProfilesRunIsTheUsersAlone) {
    for (const mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        test::ScratchDir scratch;
        const mode_t old = ::umask(mask);
        Copy copy(scratch.Path());
        copy.Load("anna");  // makes PROFILES
        const std::string profiles = scratch.Profiles();
        WriteFileBytes(profiles + "/bert.log.parked", "tot\r\n");
        ::chmod((profiles + "/bert.log.parked").c_str(), 0600);
        copy.Load("bert");
        copy.Receive("eins");
        struct stat st {};
        auto mode = [&](const std::string& name) {
            return ::stat((profiles + name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        EXPECT_EQ(mode(""), 0700u);
        EXPECT_EQ(mode("/bert.lock"), 0600u);
        EXPECT_EQ(mode("/bert.log"), 0600u) << "made by the fold";
        EXPECT_EQ(mode("/bert.log.parked"), 0600u);
        copy.session.SaveLog([&](const std::string& log) { copy.book.SaveTo(log, {{0, copy.book.Size(), {}}}); });
        EXPECT_EQ(mode("/bert.log"), 0600u) << "saved at the end";
        ::umask(old);
    }
}

}  // namespace
}  // namespace tovik
