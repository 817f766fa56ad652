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

struct Plain64 {
    QOB::int64 mValue = 64;
};

// Its first construction fails.
struct FailsOnce {
    FailsOnce () {
        static int mAttempts = 0;
        mAttempts++;
        dynamic_assert (mAttempts > 1);
    }
};

} // namespace

TEST (SingletonKey, TypeNamesAndKeysFollowTheCompilersSpelling) {
    EXPECT_EQ (filesystem_test::text (TypeNameInvokeProc::typeid_name_from_func<ConsoleService> ().mName),
               "QOB::ConsoleService");
    EXPECT_EQ (filesystem_test::text (TypeNameInvokeProc::typeid_name_from_func<Singleton<ConsoleService>> ().mName),
               "QOB::Singleton<QOB::ConsoleService>");
    EXPECT_EQ (filesystem_test::text (GlobalStatic<Singleton<ConsoleService>>::key ()),
               "template 'QOB::Singleton<QOB::ConsoleService>'<class 'QOB::ConsoleService'>");
    EXPECT_EQ (filesystem_test::text (GlobalStatic<Plain64>::key ()), "class '{anonymous}::Plain64'");
}

TEST (SingletonModules, TwoModulesShareOneConsoleThroughTheSlot) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   ret.expect (singleton_test::slot_content () == nullptr, "the slot starts empty");
                   const Module r1x (SINGLETON_MODULE_A);
                   const Module r2x (SINGLETON_MODULE_B);
                   // Loading runs nothing: the slot is filled at the first use.
                   ret.expect (singleton_test::slot_content () == nullptr, "loading filled the slot");
                   void* const r3x = r1x.console ();
                   void* const r4x = singleton_test::slot_content ();
                   ret.expect (r4x != nullptr, "the first module published no record");
                   ret.expect (r2x.console () == r3x, "module b has another console");
                   ret.expect (&Singleton<ConsoleService>::instance () == r3x, "the host has another console");
                   ret.expect (r2x.engine () == r1x.engine (), "the modules have other registries");
                   ret.expect (&GlobalStaticEngine::static_unique () == r1x.engine (), "the host has another registry");
                   auto r5x = GlobalStaticEngine::adopt<GlobalStaticEngine::THIS_PACK> (
                       static_cast<QOB::WeakRef::Holder*> (r4x));
                   ret.expect (&r5x.to () == r1x.engine (), "the slot holds another record");
                   ret.expect (singleton_test::slot_content () == r4x, "the slot changed");
                   // Each module still has statics of its own.
                   ret.expect (r1x.own_static () != r2x.own_static (), "the modules share their statics");
                   ret.expect (r1x.own_static () != &QOB::module_file_name (), "module a shares the host's statics");
                   return ret.text ();
               }),
               "");
}

TEST (SingletonModules, EveryModulePrintsIntoTheOneLog) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   const Module r1x (SINGLETON_MODULE_A);
                   const Module r2x (SINGLETON_MODULE_B);
                   const filesystem_test::TempFolder r3x;
                   // Module a makes the console; the host sets its log folder.
                   r1x.print ("first");
                   {
                       Singleton<ConsoleService>::THIS_PACK& r4x = Singleton<ConsoleService>::instance ();
                       const QOB::ScopedGuard<QOB::RecursiveMutex> r5x (r4x.mMutex);
                       r4x.mValue.set_log_directory (filesystem_test::text (r3x.path ()));
                   }
                   r1x.print ("from a");
                   r2x.print ("from b");
                   QOB::console_info ("from the host");
                   const std::string r6x = filesystem_test::read_file (r3x / "console.log");
                   ret.expect (r6x.find ("[INFO] : module a : from a\r\n") != std::string::npos, "a missing: " + r6x);
                   ret.expect (r6x.find ("[INFO] : module b : from b\r\n") != std::string::npos, "b missing: " + r6x);
                   ret.expect (r6x.find ("[INFO] : from the host\r\n") != std::string::npos, "host missing: " + r6x);
                   ret.expect (r6x.find ("first") == std::string::npos, "logged before the folder was set");
                   return ret.text ();
               }),
               "");
}

TEST (SingletonStatics, OneValuePerTypeAndASecondUseLeavesTheEngineAlone) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   Plain64& r1x = GlobalStatic<Plain64>::unique ();
                   ret.expect (r1x.mValue == 64, "the value was not made");
                   r1x.mValue = 65;
                   // With the engine's lock held by this thread, a lookup that
                   // took it again would never return.
                   GlobalStaticEngine::THIS_PACK& r2x = GlobalStaticEngine::static_unique ();
                   r2x.mMutex.lock ();
                   ::alarm (20);
                   ret.expect (GlobalStatic<Plain64>::unique ().mValue == 65, "another value");
                   ::alarm (0);
                   r2x.mMutex.unlock ();
                   // The console is another key: it gets a record of its own.
                   ret.expect (static_cast<void*> (&Singleton<ConsoleService>::instance ()) !=
                                   static_cast<void*> (&r1x),
                               "two types share a record");
                   return ret.text ();
               }),
               "");
}

TEST (SingletonStatics, AFailedConstructionLeavesTheKeyWithoutAValue) {
    EXPECT_EQ (in_fresh_process ([] () {
                   Report ret;
                   ret.expect (filesystem_test::failed_condition ([] () { GlobalStatic<FailsOnce>::unique (); }) ==
                                   "mAttempts > 1",
                               "the construction did not fail");
                   for (int i = 0; i < 2; i++)
                       ret.expect (filesystem_test::failed_condition ([] () { GlobalStatic<FailsOnce>::unique (); }) ==
                                       "r1x.exist ()",
                                   "a later use did not fail");
                   return ret.text ();
               }),
               "");
}
