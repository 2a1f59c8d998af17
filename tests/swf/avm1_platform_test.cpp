// AsBroadcaster, and the classes for a page, files, the network, devices, printing and the
// context menu: present with their properties, answering as a player without them does, and
// ExternalInterface's XML helpers.
#include "flash/avm1/Vm.h"

#include <gtest/gtest.h>

using namespace gf::avm1;

namespace {

// One interpreter per test, so properties and listeners set in one test don't reach the next. It
// is built with default options and a null second argument, so what the tests read comes from the
// classes alone.
struct Engine {
    Engine() : vm(std::make_unique<Vm>(VmOptions{}, nullptr)) {}
    // Walks a dotted path from the global object, one property at a time. A part that is missing
    // or not an object turns the rest of the walk into undefined, so a wrong path shows as
    // "undefined" in a comparison and asObject is not called on a non-object.
    Value global(const QString& path)
    {
        Value v = vm->global();
        for (const QString& part : path.split(u'.'))
            v = v.isObject() ? vm->get(v.asObject(), part) : Value();
        return v;
    }
    Value call(const QString& path, std::vector<Value> args = {})
    {
        // The last dot parts the object from the method: "ExternalInterface._toXML" looks up
        // ExternalInterface and calls _toXML with it as this. The path needs a dot: without one,
        // both halves would be the whole string.
        const qsizetype dot = path.lastIndexOf(u'.');
        return vm->callMethod(global(path.left(dot)), path.mid(dot + 1), args);
    }
    Value make(const char* cls, std::vector<Value> args = {}) { return vm->construct(global(QString::fromLatin1(cls)), args); }
    QString text(const Value& v) { return vm->toString(v); }
    std::unique_ptr<Vm> vm;
};

} // namespace

TEST(Avm1Platform, ExternalInterfaceHasNoPageButItsXmlHelpersWork)
{
    Engine e;
    EXPECT_EQ(e.text(e.global("ExternalInterface.available")), "false");
    EXPECT_TRUE(e.global("flash.external.ExternalInterface").isObject());
    EXPECT_EQ(e.text(e.call("ExternalInterface.call", {QStringLiteral("alert"), QStringLiteral("hi")})), "null");
    EXPECT_EQ(e.text(e.call("ExternalInterface.addCallback", {QStringLiteral("f"), Value::null(), Value()})), "false");
    EXPECT_EQ(e.text(e.call("ExternalInterface._escapeXML", {QStringLiteral("a<b & \"c\" 'd'>")})),
              "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
    // Unescaping is a single pass. "&amp;lt;" becomes "&lt;" and stays so; if "&amp;" were
    // replaced first and the result read again, the text would come out as "<<>".
    EXPECT_EQ(e.text(e.call("ExternalInterface._unescapeXML", {QStringLiteral("&lt;&amp;lt;&gt;")})), "<&lt;>");
    Object* o = e.vm->newObject();
    e.vm->set(o, QStringLiteral("n"), 1.5);
    e.vm->set(o, QStringLiteral("list"), e.vm->newArray({Value::boolean(true), Value::null(), QStringLiteral("x<y")}));
    // "list" was set after "n" but is written first: an object's properties come out newest first,
    // while an array's go by rising index. Nested values go through the same conversion, which is
    // why the string inside the array is escaped too.
    EXPECT_EQ(e.text(e.call("ExternalInterface._toXML", {o})),
              "<object><property id=\"list\"><array><property id=\"0\"><true/></property><property id=\"1\"><null/>"
              "</property><property id=\"2\"><string>x&lt;y</string></property></array></property>"
              "<property id=\"n\"><number>1.5</number></property></object>");
    // The second argument is the index to start from: 1 skips "name" and writes the rest. A whole
    // number has no decimals, and undefined gets an element of its own, so later arguments keep
    // their places.
    EXPECT_EQ(e.text(e.call("ExternalInterface._argumentsToXML",
                            {e.vm->newArray({QStringLiteral("name"), 2.0, Value()}), 1.0})),
              "<arguments><number>2</number><undefined/></arguments>");
}

TEST(Avm1Platform, FilesNetworkDevicesAndPrintingAnswerAsAbsent)
{
    Engine e;
    const Value file = e.make("FileReference");
    EXPECT_EQ(e.text(e.vm->callMethod(file, QStringLiteral("browse"), {})), "false");
    EXPECT_EQ(e.text(e.vm->get(file.asObject(), QStringLiteral("name"))), "undefined");
    Object* listener = e.vm->newObject();
    EXPECT_EQ(e.text(e.vm->callMethod(file, QStringLiteral("addListener"), std::vector<Value>{listener})), "true");
    EXPECT_EQ(e.text(e.vm->callMethod(file, QStringLiteral("removeListener"), std::vector<Value>{listener})), "true");
    // The first removal took the listener out, so the second finds none and says false. The answer
    // tells whether something was removed, not whether the call was valid.
    EXPECT_EQ(e.text(e.vm->callMethod(file, QStringLiteral("removeListener"), std::vector<Value>{listener})), "false");

    const Value connection = e.make("NetConnection");
    EXPECT_EQ(e.text(e.vm->callMethod(connection, QStringLiteral("connect"), std::vector<Value>{QStringLiteral("rtmp://host/app")})), "false");
    // A null address asks for no server, which is the way to play plain files, so this succeeds
    // where the server address above failed. The stream below is made on this connection.
    EXPECT_EQ(e.text(e.vm->callMethod(connection, QStringLiteral("connect"), std::vector<Value>{Value::null()})), "true");
    const Value stream = e.make("NetStream", {connection});
    EXPECT_EQ(e.text(e.vm->get(stream.asObject(), QStringLiteral("bufferTime"))), "0.1");
    // No file beside the movie is read: onStatus hears the stream was not found.
    static QString status;
    // The handler captures nothing, so the code reaches the test through a static. It must be set
    // before play, since the status is expected as soon as play returns, with no frame or event
    // loop run in between.
    e.vm->method(stream.asObject(), "onStatus", [](Call& c) {
        status = c.vm.toString(c.vm.get(c.arg(0).asObject(), QStringLiteral("code")));
        return Value();
    });
    e.vm->callMethod(stream, QStringLiteral("play"), std::vector<Value>{QStringLiteral("clip.flv")});
    EXPECT_EQ(status, "NetStream.Play.StreamNotFound");

    EXPECT_EQ(e.text(e.call("Camera.get")), "null");
    EXPECT_EQ(e.text(e.call("Microphone.get")), "null");
    EXPECT_EQ(e.text(e.vm->get(e.global("Camera").asObject(), QStringLiteral("names"))), "");
    EXPECT_EQ(e.text(e.vm->callMethod(e.make("PrintJob"), QStringLiteral("start"), {})), "false");
    const Value local = e.make("LocalConnection");
    EXPECT_EQ(e.text(e.vm->callMethod(local, QStringLiteral("domain"), {})), "localhost");
    EXPECT_EQ(e.text(e.vm->callMethod(local, QStringLiteral("send"), std::vector<Value>{QStringLiteral("other"), QStringLiteral("f")})), "false");
}

TEST(Avm1Platform, ContextMenusHoldTheirItems)
{
    Engine e;
    const Value menu = e.make("ContextMenu");
    const Value items = e.vm->get(menu.asObject(), QStringLiteral("builtInItems"));
    EXPECT_EQ(e.text(e.vm->get(items.asObject(), QStringLiteral("zoom"))), "true");
    e.vm->callMethod(menu, QStringLiteral("hideBuiltInItems"), {});
    // Read again after hiding rather than reusing items, so the check holds whether the method
    // changes the old object or puts a new one in its place.
    const Value hidden = e.vm->get(menu.asObject(), QStringLiteral("builtInItems"));
    EXPECT_EQ(e.text(e.vm->get(hidden.asObject(), QStringLiteral("print"))), "false");
    // The arguments are caption, handler and separator. The one for enabled is left out, and the
    // item must then read as enabled.
    const Value item = e.make("ContextMenuItem", {QStringLiteral("About"), Value::null(), Value::boolean(true)});
    EXPECT_EQ(e.text(e.vm->get(item.asObject(), QStringLiteral("separatorBefore"))), "true");
    EXPECT_EQ(e.text(e.vm->get(item.asObject(), QStringLiteral("enabled"))), "true");
    // The item is pushed on the array the property returns, so customItems must hand out the
    // menu's own array. Were it a copy, the push would be lost and the copied menu would have no
    // first item.
    e.vm->callMethod(e.vm->get(menu.asObject(), QStringLiteral("customItems")), QStringLiteral("push"), std::vector<Value>{item});
    const Value copy = e.vm->callMethod(menu, QStringLiteral("copy"), {});
    const Value copied = e.vm->get(copy.asObject(), QStringLiteral("customItems"));
    const Value first = e.vm->get(copied.asObject(), QStringLiteral("0"));
    EXPECT_EQ(e.text(e.vm->get(first.asObject(), QStringLiteral("caption"))), "About");
    // Strict equality of objects compares identity, so an equal caption with unequal objects
    // proves a new item. Changing an item in the copied menu then leaves the first menu's alone.
    EXPECT_FALSE(e.vm->strictEquals(first, item)) << "items are copied too";
    EXPECT_EQ(e.text(e.vm->get(e.vm->get(copy.asObject(), QStringLiteral("builtInItems")).asObject(), QStringLiteral("print"))), "false");
}

TEST(Avm1Platform, BroadcastersCallEveryListenerOnce)
{
    Engine e;
    Object* source = e.vm->newObject();
    e.call("AsBroadcaster.initialize", {source});
    EXPECT_TRUE(e.vm->enumerate(source).empty()) << "what initialize adds is not enumerated";
    static QStringList heard;
    // A static outlives the test body, so lines from an earlier run in the same process would
    // otherwise be counted.
    heard.clear();
    const auto listener = [&](const char* name) {
        Object* l = e.vm->newObject();
        e.vm->set(l, QStringLiteral("name"), QString::fromLatin1(name));
        // The listeners share one handler body; what tells them apart is this, whose name is put
        // before the argument, as in "a:7".
        e.vm->method(l, "onPing", [](Call& c) {
            heard << c.vm.toString(c.vm.get(c.self, QStringLiteral("name"))) + ":" + c.vm.toString(c.arg(0));
            return Value();
        });
        return l;
    };
    Object* a = listener("a");
    Object* b = listener("b");
    EXPECT_EQ(e.text(e.vm->callMethod(source, QStringLiteral("broadcastMessage"), std::vector<Value>{QStringLiteral("onPing")})),
              "undefined") << "no listeners yet";
    e.vm->callMethod(source, QStringLiteral("addListener"), std::vector<Value>{a});
    e.vm->callMethod(source, QStringLiteral("addListener"), std::vector<Value>{b});
    e.vm->callMethod(source, QStringLiteral("addListener"), std::vector<Value>{a});  // moves to the end
    EXPECT_EQ(e.text(e.vm->callMethod(source, QStringLiteral("broadcastMessage"), std::vector<Value>{QStringLiteral("onPing"), 7.0})),
              "true");
    // Adding a again took out its old entry first, so the list went from a, b to b, a. A list that
    // kept duplicates would give a, b, a and call a twice.
    EXPECT_EQ(heard, (QStringList{"b:7", "a:7"}));
    EXPECT_EQ(e.text(e.vm->callMethod(source, QStringLiteral("removeListener"), std::vector<Value>{b})), "true");
    EXPECT_EQ(e.text(e.vm->callMethod(source, QStringLiteral("removeListener"), std::vector<Value>{b})), "false");
    heard.clear();
    e.vm->callMethod(source, QStringLiteral("broadcastMessage"), std::vector<Value>{QStringLiteral("onPing"), 1.0});
    EXPECT_EQ(heard, (QStringList{"a:1"}));
}
