// Process-wide singletons: type-name keys, the records shared by modules
// through the host slot, and the failures of the registry.

#include "singleton_support.hpp"

#include <csignal>

using QOB::ConsoleService;
using QOB::GlobalStatic;
using QOB::GlobalStaticEngine;
using QOB::Singleton;
using QOB::TypeNameInvokeProc;
using singleton_test::in_fresh_process;
using singleton_test::Module;
using singleton_test::Report;

namespace {

// The non-zero default shows that the constructor ran, which zeroed memory would not.
struct Plain64 {
    QOB::int64 mValue = 64;
};

// Its first construction fails.
struct FailsOnce {
    FailsOnce () {
        static int mAttempts = 0;
        mAttempts++;
        // The counter is raised before the check, so the first construction sees 1 > 1 and throws,
        // while a second one would pass. A registry that tried again would therefore hand out a
        // value, and the test below would notice.
        dynamic_assert (mAttempts > 1);
    }
};

} // namespace

TEST (SingletonKey, TypeNamesAndKeysFollowTheCompilersSpelling) {
    EXPECT_EQ (filesystem_test::text (TypeNameInvokeProc::typeid_name_from_func<ConsoleService> ().mName),
               "QOB::ConsoleService");
    EXPECT_EQ (filesystem_test::text (TypeNameInvokeProc::typeid_name_from_func<Singleton<ConsoleService>> ().mName),
               "QOB::Singleton<QOB::ConsoleService>");
    // The key adds the kind of type to the name: a template is followed by its argument in angle
    // brackets, a plain class has just its own quoted name.
    EXPECT_EQ (filesystem_test::text (GlobalStatic<Singleton<ConsoleService>>::key ()),
               "template 'QOB::Singleton<QOB::ConsoleService>'<class 'QOB::ConsoleService'>");
    // {anonymous} is GCC's spelling of an unnamed namespace; Clang writes it differently, so this
    // expectation depends on the compiler.
    EXPECT_EQ (filesystem_test::text (GlobalStatic<Plain64>::key ()), "class '{anonymous}::Plain64'");
}

TEST (SingletonModules, TwoModulesShareOneConsoleThroughTheSlot) {
    // An empty report means success. The child starts as a copy of the test process, so the check
    // for an empty slot also needs that no earlier code in the parent has filled it.
    EXPECT_EQ (
        in_fresh_process ([] () {
            Report ret;
            ret.expect (singleton_test::slot_content () == nullptr, "the slot starts empty");
            const Module module_a (SINGLETON_MODULE_A);
            const Module module_b (SINGLETON_MODULE_B);
            // Loading runs nothing: the slot is filled at the first use.
            ret.expect (singleton_test::slot_content () == nullptr, "loading filled the slot");
            // This is the first use in the process and has to come before the slot is read again.
            // The later checks compare addresses with what module a got here.
            void* const console = module_a.console ();
            void* const slot = singleton_test::slot_content ();
            ret.expect (slot != nullptr, "the first module published no record");
            ret.expect (module_b.console () == console, "module b has another console");
            ret.expect (&Singleton<ConsoleService>::instance () == console, "the host has another console");
            ret.expect (module_b.engine () == module_a.engine (), "the modules have other registries");
            ret.expect (&GlobalStaticEngine::static_unique () == module_a.engine (), "the host has another registry");
            // The slot holds a bare pointer to a record, so it is adopted first; the address of
            // the content can then be compared with the registry that module a reports.
            auto record =
                GlobalStaticEngine::adopt<GlobalStaticEngine::THIS_PACK> (static_cast<QOB::WeakRef::Holder*> (slot));
            ret.expect (&record.to () == module_a.engine (), "the slot holds another record");
            // By now module b and the host have used the registry too. An unchanged slot shows
            // that they adopted the record instead of replacing it.
            ret.expect (singleton_test::slot_content () == slot, "the slot changed");
            // Each module still has statics of its own.
            ret.expect (module_a.own_static () != module_b.own_static (), "the modules share their statics");
            ret.expect (module_a.own_static () != &QOB::module_file_name (), "module a shares the host's statics");
            return ret.text ();
        }),
        "");
}

TEST (SingletonModules, EveryModulePrintsIntoTheOneLog) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   const Module module_a (SINGLETON_MODULE_A);
                   const Module module_b (SINGLETON_MODULE_B);
                   const filesystem_test::TempFolder folder;
                   // Module a makes the console; the host sets its log folder.
                   module_a.print ("first");
                   {
                       // The pack joins the console with its mutex. The console is shared across
                       // the modules, so its folder is set with that mutex held, and the block
                       // gives it back before the next prints.
                       Singleton<ConsoleService>::THIS_PACK& console = Singleton<ConsoleService>::instance ();
                       const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
                       console.mValue.set_log_directory (filesystem_test::text (folder.path ()));
                   }
                   module_a.print ("from a");
                   module_b.print ("from b");
                   QOB::console_info ("from the host");
                   // The file is read while the process still runs, so the lines must have reached
                   // it by then and not just at exit.
                   const std::string log_text = filesystem_test::read_file (folder / "console.log");
                   // The module's own print function adds the "module a : " prefix, so each
                   // expected line also tells which library sent it.
                   ret.expect (log_text.find ("[INFO] : module a : from a\r\n") != std::string::npos,
                               "a missing: " + log_text);
                   ret.expect (log_text.find ("[INFO] : module b : from b\r\n") != std::string::npos,
                               "b missing: " + log_text);
                   ret.expect (log_text.find ("[INFO] : from the host\r\n") != std::string::npos,
                               "host missing: " + log_text);
                   // A line printed before the folder was known must not turn up in the file
                   // later.
                   ret.expect (log_text.find ("first") == std::string::npos, "logged before the folder was set");
                   return ret.text ();
               }),
               "");
}

TEST (SingletonStatics, OneValuePerTypeAndASecondUseLeavesTheEngineAlone) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   Plain64& value = GlobalStatic<Plain64>::unique ();
                   ret.expect (value.mValue == 64, "the value was not made");
                   // A lookup that built a new Plain64 would show 64 again, so 65 proves that the
                   // same value came back.
                   value.mValue = 65;
                   // With the engine's lock held by this thread, a lookup that
                   // took it again would never return.
                   GlobalStaticEngine::THIS_PACK& engine = GlobalStaticEngine::static_unique ();
                   // If the lookup does block, the alarm ends the child after 20 seconds by a
                   // signal. in_fresh_process then reports its status instead of waiting forever.
                   engine.mMutex.lock ();
                   ::alarm (20);
                   ret.expect (GlobalStatic<Plain64>::unique ().mValue == 65, "another value");
                   ::alarm (0);
                   // ConsoleService is a key this process has not used yet, so the lock is given
                   // back before it is looked up.
                   engine.mMutex.unlock ();
                   // The console is another key: it gets a record of its own.
                   ret.expect (static_cast<void*> (&Singleton<ConsoleService>::instance ()) !=
                                   static_cast<void*> (&value),
                               "two types share a record");
                   return ret.text ();
               }),
               "");
}

TEST (SingletonStatics, AFailedConstructionLeavesTheKeyWithoutAValue) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   // The constructor's own failure comes through unique to the caller unchanged.
                   ret.expect (filesystem_test::failed_condition ([] () { GlobalStatic<FailsOnce>::unique (); }) ==
                                   "mAttempts > 1",
                               "the construction did not fail");
                   // Later uses fail on the empty record and not on mAttempts, which shows that
                   // the constructor is not run again. Two rounds show that the state lasts.
                   for (int i = 0; i < 2; i++)
                       ret.expect (filesystem_test::failed_condition ([] () { GlobalStatic<FailsOnce>::unique (); }) ==
                                       "record.exist ()",
                                   "a later use did not fail");
                   return ret.text ();
               }),
               "");
}
