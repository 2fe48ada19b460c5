// The one road into a profile and out of it, for window and headless.

#include "app/ProfileSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "app/LogBook.h"

namespace tovik {
namespace {

using test::Escaped;
using test::ReadFileBytes;
using test::WriteFileBytes;

// One running copy of the program.
struct Copy {
    explicit Copy(const std::string& dir) : context(dir) { session.SetTeller([this](auto& t) { told.push_back(t); }); }
    void Load(const std::string& name) { session.Adopt(name, {}, session.Claim(name, {}, false)); }
    void Receive(const std::string& line) {
        book.Append(line);
        book.Sync();
    }
    void Save() { session.SaveLog([&](const std::string& log) { book.SaveTo(log, {{0, book.Size(), {}}}); }); }
    ProfileContext context;
    LogBook book;
    ProfileSession session{context, book};
    std::vector<std::string> told;
};

class ProfileSessionTest : public ::testing::Test {
protected:
    ProfileSessionTest() { dir.MakeProfilesDir(); }
    std::string File(const std::string& name) const { return dir.Profiles() + "/" + name; }
    bool Exists(const std::string& name) const { return ::access(File(name).c_str(), F_OK) == 0; }
    test::ScratchDir dir;
};

// Deleting a profile, ending, a crash: a copy's journal leaves before its
// lock does, with every line, and a journal is removed only by the copy
// that wrote it, while its name still names that file.
TEST_F(ProfileSessionTest, TwoCopiesOnOneProfileNeverTakeEachOthersJournal) {
    auto first = std::make_unique<Copy>(dir.Path()), second = std::make_unique<Copy>(dir.Path());
    first->Load("anna");
    first->Receive("erste 1");
    first->session.Drop();  // "Lö&schen" of any profile
    second->Load("anna");
    EXPECT_FALSE(Exists("anna.log")) << "nothing of the first folded";
    second->Receive("zweite 1");
    first->Receive("erste 2");
    first->Save();  // no profile: nothing written, nothing of the second's removed
    first.reset();
    EXPECT_EQ(ReadFileBytes(File("anna.log.parked")), "zweite 1\r\n");

    Copy third(dir.Path());
    EXPECT_THROW(third.Load("anna"), ProfileRefused);
    second->book.Append("zweite 2");  // not yet on the disk when the copy goes
    second.reset();
    third.Load("anna");
    EXPECT_EQ(Escaped(ReadFileBytes(File("anna.log"))), Escaped("zweite 1\r\nzweite 2\r\n"));
    third.Receive("dritte");
    ASSERT_EQ(::rename(File("anna.log.parked").c_str(), File("aside").c_str()), 0);
    WriteFileBytes(File("anna.log.parked"), "fremd\r\n");
    third.Save();
    EXPECT_EQ(ReadFileBytes(File("anna.log")), "dritte\r\n");
    EXPECT_EQ(ReadFileBytes(File("anna.log.parked")), "fremd\r\n");
}

// Switching to a profile whose leftover cannot be folded: the journal joins
// that leftover, so nothing stays at the old profile's place, and it is told.
TEST_F(ProfileSessionTest, ASwitchWhoseFoldFailsLeavesNothingAtTheOldPlace) {
    ASSERT_EQ(::mkdir(File("bert.log").c_str(), 0700), 0);
    WriteFileBytes(File("bert.log.parked"), "tot\r\n");
    Copy copy(dir.Path());
    copy.Load("anna");
    copy.Receive("eins");
    copy.Load("bert");
    copy.Receive("zwei");
    EXPECT_EQ(copy.told, std::vector<std::string>{"Datei " + File("bert.log") + " kann nicht erstellt werden"});
    EXPECT_FALSE(Exists("anna.log.parked"));
    EXPECT_EQ(Escaped(ReadFileBytes(File("bert.log.parked"))), Escaped("tot\r\neins\r\nzwei\r\n"));
    EXPECT_NO_THROW(Copy(dir.Path()).Load("anna"));
}

// A lock file that cannot be written (root's, met by an ordinary user; root
// may open any file, so the check runs as "nobody") is locked read-only;
// where no lock can be had, the profile is refused for good, saying why.
TEST_F(ProfileSessionTest, ALockIsTakenReadOnlyOrTheProfileIsRefusedSayingWhy) {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755) | ::chmod(dir.Profiles().c_str(), 0777), 0);
    WriteFileBytes(File("anna.lock"), "");
    ASSERT_EQ(::chmod(File("anna.lock").c_str(), 0444), 0);
    const auto lockedReadOnly = [&] {
        ProfileLock first, second;
        return ProfileLock::Acquire(File("anna.lock"), first) == ProfileLock::Outcome::Locked &&
               ProfileLock::Acquire(File("anna.lock"), second) == ProfileLock::Outcome::HeldElsewhere;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(lockedReadOnly());
    } else if (const pid_t child = ::fork(); child == 0) {
        _exit(::setuid(65534) == 0 && lockedReadOnly() ? 0 : 1);
    } else {
        int status = -1;
        EXPECT_TRUE(::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ASSERT_EQ(::mkdir(File("bert.lock").c_str(), 0700), 0);
    Copy copy(dir.Path());
    try {
        copy.Load("bert");
        ADD_FAILURE() << "loaded without a lock";
    } catch (const ProfileRefused& refusal) {
        EXPECT_EQ(refusal.What(), ProfileRefused::Kind::Permanent);
        EXPECT_EQ(Escaped(refusal.what()), Escaped("Das Profil \"bert\" wird nicht geladen: die Sperrdatei " + File("bert.lock") +
                                                   " ist nicht nutzbar (dort steht ein Ordner). Ohne Sperre k\xF6nnte ein "
                                                   "zweiter Tovik-B0T es zugleich laden."));
    }
    EXPECT_FALSE(copy.session.Loaded());
}

// A password or a client key that others can read is told at each load,
// with the command that fixes it.
TEST_F(ProfileSessionTest, SecretsOthersCanReadAreToldWithTheFix) {
    const std::string key = dir.Path() + "/it's.pem";
    WriteFileBytes(key, "-----BEGIN PRIVATE KEY-----\n");
    WriteFileBytes(File("anna.ini"), "[IRC]\r\nSASLPassword=geheim\r\nTLSClientCert=" + key + "\r\n");
    for (const std::string& file : {key, File("anna.ini")}) ::chmod(file.c_str(), 0644);
    Copy copy(dir.Path());
    copy.Load("anna");
    EXPECT_EQ(copy.told, (std::vector<std::string>{
                             "Das Profil " + File("anna.ini") + " enth\xE4lt das Passwort (SASLPassword) und ist f\xFCr "
                                 "andere Benutzer lesbar. Abhilfe: chmod 600 '" + File("anna.ini") + "'",
                             "Der Schl\xFCssel in TLSClientCert (" + key + ") ist f\xFCr andere Benutzer lesbar. Abhilfe: "
                                 "chmod 600 '" + dir.Path() + "/it'\\''s.pem'"}));
    for (const std::string& file : {key, File("anna.ini")}) ::chmod(file.c_str(), 0600);
    copy.told.clear();
    copy.Load("anna");
    EXPECT_TRUE(copy.told.empty());
}

// Under a loose and a strict umask, all a profile's run writes is the
// user's alone from the first byte: folders, profile, lock, journal, the log
// made by a fold, a replacement's temporary file; a stricter mode stays.
TEST_F(ProfileSessionTest, EveryFileOfAProfilesRunIsTheUsersAlone) {
    for (const mode_t mask : {022, 077}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        test::ScratchDir scratch;
        const std::string top = scratch.Path() + "/data", profiles = top + "/tovik-bot/PROFILES";
        ASSERT_TRUE(MakePrivateDirectories(top + "/tovik-bot"));
        Copy copy(top + "/tovik-bot");
        copy.context.CreateProfile("bert");  // makes PROFILES
        WriteFileBytes(profiles + "/bert.log.parked", "tot\r\n");
        copy.Load("bert");
        copy.Receive("eins");
        FileReplacement replacement(profiles + "/sts-policies");
        const auto mode = [&](const std::string& path) {
            struct stat st {};
            return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
        };
        for (const std::string& folder : {top, top + "/tovik-bot", profiles}) EXPECT_EQ(mode(folder), 0700u) << folder;
        for (const char* file : {"bert.ini", "bert.lock", "bert.log", "bert.log.parked"})
            EXPECT_EQ(mode(profiles + "/" + file), 0600u) << file;
        const QStringList temporary = QDir(QString::fromStdString(profiles)).entryList({"sts-policies.~*"}, QDir::Files);
        ASSERT_EQ(temporary.size(), 1);
        EXPECT_EQ(mode(profiles + "/" + temporary[0].toStdString()), 0600u) << "at its creation";
        ::chmod((profiles + "/bert.log").c_str(), 0400);
        copy.Save();
        EXPECT_EQ(mode(profiles + "/bert.log"), 0400u) << "stricter, so kept";
        ::umask(old);
    }
}

}  // namespace
}  // namespace tovik
