/*
 * Loads the plug-in library at PLUGIN_PATH two ways, through dlopen with its exported
 * qt_plugin_instance and through QPluginLoader, and checks that both reach the same object. SetUp
 * opens the library and looks up the instance function before each test, and a failure there stops
 * the test through ASSERT. The tests then check that qt_metacast answers the interface id, the
 * interface name and the class name. They also check the interface's version and the bounds of its
 * action factory, and that the exported verification data names this build's Qt version.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <memory>

#include "plugin/QuindaraPluginInterface.h"

namespace {

// Loads the plug-in both ways a host may: Qt's loader and dlopen + qt_plugin_instance.
class PluginLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol when the library opens, so unresolved references fail
        // here with dlerror's message and not during a later call. RTLD_LOCAL keeps the library's
        // symbols from resolving references in libraries loaded after it.
        handle_ = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        // The exported symbol is cast to a function returning QObject*, so the tests can get the
        // instance without going through Qt's loader.
        instanceFunction_ = reinterpret_cast<QObject* (*)()>(dlsym(handle_, "qt_plugin_instance"));
        ASSERT_NE(instanceFunction_, nullptr);
    }
    void* handle_ = nullptr;
    QObject* (*instanceFunction_)() = nullptr;
};

TEST_F(PluginLoadingTest, QtLoaderAndDlopenGiveTheSameSingleInstance) {
    QPluginLoader loader(QStringLiteral(PLUGIN_PATH));
    QObject* fromLoader = loader.instance();
    ASSERT_NE(fromLoader, nullptr) << loader.errorString().toStdString();
    // The direct call must return the loader's pointer, and two direct calls must agree, so a
    // single instance is shared by both ways of loading.
    EXPECT_EQ(instanceFunction_(), fromLoader);
    EXPECT_EQ(instanceFunction_(), instanceFunction_());
    // The IID in the loader's metadata must be the same string the next tests pass to qt_metacast.
    EXPECT_EQ(loader.metaData().value(QStringLiteral("IID")).toString(),
              QStringLiteral("QuindaraPluginInterface/1.0"));
}

TEST_F(PluginLoadingTest, CastsByClassNameInterfaceNameAndIdentifier) {
    QObject* plugin = instanceFunction_();
    void* byIid = plugin->qt_metacast("QuindaraPluginInterface/1.0");
    void* byName = plugin->qt_metacast("QuindaraPluginInterface");
    ASSERT_NE(byIid, nullptr);
    EXPECT_EQ(byIid, byName);
    // The interface pointer is expected at an address other than the QObject's, so callers must
    // cast through qt_metacast rather than reinterpret the object pointer.
    EXPECT_NE(byIid, static_cast<void*>(plugin));
    EXPECT_EQ(plugin->qt_metacast("QuindaraMathParserPlugin"), static_cast<void*>(plugin));
    // A null or unknown name gives null rather than falling back to the object itself.
    EXPECT_EQ(plugin->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(plugin->qt_metacast("SomethingElse"), nullptr);
    EXPECT_STREQ(plugin->metaObject()->className(), "QuindaraMathParserPlugin");
}

TEST_F(PluginLoadingTest, InterfaceAnswersVersionAndFactoryBounds) {
    auto* plugin = static_cast<QuindaraPluginInterface*>(
        instanceFunction_()->qt_metacast("QuindaraPluginInterface/1.0"));
    ASSERT_NE(plugin, nullptr);
    // This compares doubles exactly, so the version must be returned as this exact literal.
    EXPECT_EQ(plugin->version(), 4.11);
    // Indexes below 0 or from 5 upward give null; the loop below covers 0 to 4.
    EXPECT_EQ(plugin->createAction(-1, 0), nullptr);
    EXPECT_EQ(plugin->createAction(5, 0), nullptr);
    EXPECT_EQ(plugin->reserved4(), nullptr);
    EXPECT_EQ(plugin->reserved5(7), nullptr);
    EXPECT_EQ(plugin->reserved6(XMLNode::emptyNode(), 1, 2), nullptr);
    for (int index = 0; index < 5; ++index) {
        // Each index gives its own action type, or nothing while that action is not built in.
        std::unique_ptr<ActionItem> action(plugin->createAction(index, 0));
        // Each index is asked twice with different second arguments, and both calls must agree on
        // whether an action exists and, when one does, on its type name; the unique_ptrs delete
        // what the factory hands over.
        std::unique_ptr<ActionItem> again(plugin->createAction(index, 1));
        EXPECT_EQ(action == nullptr, again == nullptr);
        if (action) {
            EXPECT_EQ(action->getTypeName(), again->getTypeName());
        }
    }
}

TEST_F(PluginLoadingTest, ExportsVerificationDataOfThisBuild) {
    auto verification =
        reinterpret_cast<const char* (*)()>(dlsym(handle_, "qt_plugin_query_verification_data"));
    ASSERT_NE(verification, nullptr);
    const std::string text = verification();
    // rfind with position 0 tests for a prefix, so the text must begin with the pattern line, then
    // this build's QT_VERSION_STR, then the debug field.
    EXPECT_EQ(
        text.rfind("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=", 0),
        0u)
        << text;
    EXPECT_NE(text.find("\nbuildkey=Linux gcc "), std::string::npos) << text;
}

}  // namespace
