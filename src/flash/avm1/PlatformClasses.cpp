// The player's classes for what a screen saver has no way to: a page (ExternalInterface),
// files (FileReference, FileReferenceList), the network (NetConnection, NetStream,
// LocalConnection), devices (Camera, Microphone), printing (PrintJob) and the context menu
// (ContextMenu, ContextMenuItem). Each is present with its documented properties and answers
// as a player without that page, network or device would; nothing reaches outside the player.
// ExternalInterface's XML helpers work, as scripts use them on their own.
#include "flash/avm1/Builtins.h"

namespace gf::avm1 {
namespace {

// Serves as the constructor of classes that need no set-up: the instance is handed back as it was
// made.
Value self(Call& c) { return c.self; }
Value falseValue(Call&) { return Value::boolean(false); }
Value trueValue(Call&) { return Value::boolean(true); }
Value nullValue(Call&) { return Value::null(); }
Value noValue(Call&) { return {}; }

// addListener / removeListener on the object's _listeners array.
Value addListener(Call& c)
{
    if (!c.self)
        return Value::boolean(false);
    Value list = c.vm.get(c.self, QStringLiteral("_listeners"));
    // The list is made with the first listener, on the instance itself, so objects of one class do
    // not share a list. The same listener added twice is held twice.
    if (!list.isObject()) {
        list = c.vm.newArray();
        c.vm.define(c.self, QStringLiteral("_listeners"), list);
    }
    auto* array = static_cast<ArrayObject*>(list.asObject());
    if (array->kind == Kind::Array)
        array->items.push_back(c.arg(0));
    return Value::boolean(true);
}

Value removeListener(Call& c)
{
    const Value list = c.self ? c.vm.get(c.self, QStringLiteral("_listeners")) : Value();
    if (!list.isObject() || list.asObject()->kind != Kind::Array)
        return Value::boolean(false);
    auto& items = static_cast<ArrayObject*>(list.asObject())->items;
    for (auto it = items.begin(); it != items.end(); ++it)
        if (c.vm.strictEquals(*it, c.arg(0))) {
            // The iterator is no longer valid after erase, so the loop ends here. A listener held
            // twice therefore needs two calls to go.
            items.erase(it);
            return Value::boolean(true);
        }
    return Value::boolean(false);
}

// ExternalInterface's XML form of values, as the player passes them to a page.
QString escapeXml(const QString& text)
{
    QString out;
    // Works one character at a time, so the ampersand of an entity just written is not escaped
    // again.
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += ch;
        }
    }
    return out;
}

QString unescapeXml(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // The ampersand comes last. Were it first, the text &amp;lt; would become &lt; and then a bare
    // bracket, although it stands for the four characters &lt;.
    return text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// Declared ahead because the calls go round: toXml calls arrayXml or objectXml, these call
// propertiesXml, and that calls toXml for each value with the depth raised by one.
QString toXml(Vm& vm, const Value& v, int depth);

QString propertiesXml(Vm& vm, const std::vector<std::pair<QString, Value>>& properties, int depth)
{
    QString out;
    // Both texts are given to one arg() call, which fills the two places in a single pass. With
    // chained calls, a name that holds "%2" would be taken for a place to fill.
    for (const auto& [name, value] : properties)
        out += QStringLiteral("<property id=\"%1\">%2</property>").arg(escapeXml(name), toXml(vm, value, depth + 1));
    return out;
}

QString arrayXml(Vm& vm, Object* array, int depth)
{
    std::vector<std::pair<QString, Value>> properties;
    const std::vector<Value> items = arrayItems(vm, array);
    // The index becomes the property's id: the items "a" and "b" are written with the ids 0 and 1.
    for (std::size_t i = 0; i < items.size(); ++i)
        properties.emplace_back(QString::number(i), items[i]);
    return QStringLiteral("<array>") + propertiesXml(vm, properties, depth) + QStringLiteral("</array>");
}

QString objectXml(Vm& vm, Object* object, int depth)
{
    std::vector<std::pair<QString, Value>> properties;
    // The names are those the VM enumerates, so hidden properties do not appear in the XML.
    for (const QString& name : vm.enumerate(object))
        properties.emplace_back(name, vm.get(object, name));
    return QStringLiteral("<object>") + propertiesXml(vm, properties, depth) + QStringLiteral("</object>");
}

QString toXml(Vm& vm, const Value& v, int depth)
{
    // Objects that hold themselves would never end.
    if (depth > Budgets::MaxRecursion)
        return QStringLiteral("<null/>");
    if (v.isUndefined())
        return QStringLiteral("<undefined/>");
    if (v.isNull())
        return QStringLiteral("<null/>");
    if (v.isBoolean())
        return v.asBoolean() ? QStringLiteral("<true/>") : QStringLiteral("<false/>");
    if (v.isNumber())
        return QStringLiteral("<number>") + vm.toString(v) + QStringLiteral("</number>");
    if (v.isString())
        return QStringLiteral("<string>") + escapeXml(vm.toString(v)) + QStringLiteral("</string>");
    // The primitive types have been dealt with above, so what is left is an object. A function has
    // no XML form and is written as null.
    Object* o = v.asObject();
    if (o->kind == Kind::Function)
        return QStringLiteral("<null/>");
    return o->kind == Kind::Array ? arrayXml(vm, o, depth) : objectXml(vm, o, depth);
}

Value escapeXmlFn(Call& c) { return escapeXml(argString(c, 0)); }
Value unescapeXmlFn(Call& c) { return unescapeXml(argString(c, 0)); }
Value toXmlFn(Call& c) { return toXml(c.vm, c.arg(0), 0); }
Value objectToXmlFn(Call& c)
{
    // An argument that is no object gives an empty object element, not an error.
    return c.arg(0).isObject() ? objectXml(c.vm, c.arg(0).asObject(), 0) : QStringLiteral("<object></object>");
}
Value arrayToXmlFn(Call& c)
{
    // The value need not be a real array: whatever object is given is read through arrayItems.
    return c.arg(0).isObject() ? arrayXml(c.vm, c.arg(0).asObject(), 0) : QStringLiteral("<array></array>");
}
Value argumentsToXmlFn(Call& c)
{
    // The arguments object as an array, from the index given on (1 by default, after the name).
    QString out = QStringLiteral("<arguments>");
    if (c.arg(0).isObject()) {
        const std::vector<Value> items = arrayItems(c.vm, c.arg(0).asObject());
        // A negative start is raised to 0, and a start past the end leaves the element empty. For
        // the items "name", 5 and "x" with the default start of 1, the values 5 and "x" are
        // written.
        for (std::size_t i = std::size_t(std::max<qint64>(0, argInt(c, 1, 1))); i < items.size(); ++i)
            out += toXml(c.vm, items[i], 0);
    }
    return out + QStringLiteral("</arguments>");
}

void installExternalInterface(Vm& vm)
{
    Object* ei = vm.newObject();
    vm.define(vm.global(), QStringLiteral("ExternalInterface"), ei);
    // An existing flash object is kept and added to. Replacing it would lose whatever other
    // packages had already been installed there.
    Object* flash = vm.get(vm.global(), QStringLiteral("flash")).isObject() ? vm.get(vm.global(), QStringLiteral("flash")).asObject() : nullptr;
    if (!flash) {
        flash = vm.newObject();
        vm.define(vm.global(), QStringLiteral("flash"), flash);
    }
    Object* external = vm.newObject();
    vm.define(flash, QStringLiteral("external"), external);
    // The same object is reached by the short global name and by flash.external, so what a script
    // sets through one name is seen through the other.
    vm.define(external, QStringLiteral("ExternalInterface"), ei);
    // Read-only, so a script cannot switch this on for itself and then expect call() to reach a
    // page.
    vm.define(ei, QStringLiteral("available"), Value::boolean(false), DontEnum | ReadOnly);
    vm.define(ei, QStringLiteral("objectID"), Value::null(), DontEnum | ReadOnly);
    vm.method(ei, "call", nullValue);
    vm.method(ei, "addCallback", falseValue);
    vm.method(ei, "_escapeXML", escapeXmlFn);
    vm.method(ei, "_unescapeXML", unescapeXmlFn);
    vm.method(ei, "_toXML", toXmlFn);
    vm.method(ei, "_objectToXML", objectToXmlFn);
    vm.method(ei, "_arrayToXML", arrayToXmlFn);
    vm.method(ei, "_argumentsToXML", argumentsToXmlFn);
}

// Makes a class whose prototype has the two listener methods, and returns that prototype so that
// the caller can add the methods of its own.
Object* classWithListeners(Vm& vm, const char* name, NativeFn ctor)
{
    Object* proto = vm.newObject();
    vm.defineClass(name, ctor, proto);
    vm.method(proto, "addListener", addListener);
    vm.method(proto, "removeListener", removeListener);
    return proto;
}

Value fileReferenceCtor(Call& c)
{
    // Creates the properties with the value undefined, so that they exist on the instance although
    // no file was ever chosen.
    if (c.self)
        for (const char* name : {"creationDate", "creator", "modificationDate", "name", "size", "type"})
            c.vm.set(c.self, QString::fromLatin1(name), Value());
    return c.self;
}

Value netConnectionConnect(Call& c)
{
    // Only a local connection (null) is made: a movie streams nothing from a server.
    const bool local = c.arg(0).isNull();
    // isConnected is set to the same answer that is returned, so a failed connect also clears an
    // earlier success. The test is for null itself: undefined counts as a server and fails.
    if (c.self)
        c.vm.set(c.self, QStringLiteral("isConnected"), Value::boolean(local));
    return Value::boolean(local);
}

Value netStreamCtor(Call& c)
{
    if (c.self) {
        // The counters start at zero, and no method here moves them, because play() ends at once
        // with an error.
        for (const char* name : {"time", "bytesLoaded", "bytesTotal", "bufferLength", "currentFps", "liveDelay"})
            c.vm.set(c.self, QString::fromLatin1(name), 0.0);
        c.vm.set(c.self, QStringLiteral("bufferTime"), 0.1);
    }
    return c.self;
}

// play(): no file beside the movie and no server is ever read, so the stream is not found.
Value netStreamPlay(Call& c)
{
    if (!c.self)
        return {};
    Object* info = c.vm.newObject();
    c.vm.set(info, QStringLiteral("code"), QStringLiteral("NetStream.Play.StreamNotFound"));
    c.vm.set(info, QStringLiteral("level"), QStringLiteral("error"));
    // The handler runs inside play(), before it returns, with the stream as "this". A script must
    // therefore set onStatus before it calls play(); without a handler the failure passes
    // silently.
    const Value handler = c.vm.get(c.self, QStringLiteral("onStatus"));
    if (handler.isObject())
        c.vm.call(handler, c.self, std::vector<Value>{info});
    return {};
}

Value localConnectionDomain(Call&) { return QStringLiteral("localhost"); }

Value printJobCtor(Call& c)
{
    // Paper and page sizes stay zero, in keeping with start(), which reports that no job began.
    if (c.self)
        for (const char* name : {"paperWidth", "paperHeight", "pageWidth", "pageHeight"})
            c.vm.set(c.self, QString::fromLatin1(name), 0.0);
    if (c.self)
        c.vm.set(c.self, QStringLiteral("orientation"), QStringLiteral("portrait"));
    return c.self;
}

// Makes a new object on each call, with the eight flags all set to the given value. Menus thus do
// not share their flags, and changing one leaves the others alone.
Object* builtInItems(Vm& vm, bool shown)
{
    Object* items = vm.newObject();
    for (const char* name : {"save", "zoom", "quality", "play", "loop", "rewind", "forward_back", "print"})
        vm.set(items, QString::fromLatin1(name), Value::boolean(shown));
    return items;
}

Value contextMenuCtor(Call& c)
{
    if (!c.self)
        return {};
    // Without an argument the handler is undefined, but the property still exists.
    c.vm.set(c.self, QStringLiteral("onSelect"), c.arg(0));
    c.vm.set(c.self, QStringLiteral("builtInItems"), builtInItems(c.vm, true));
    c.vm.set(c.self, QStringLiteral("customItems"), c.vm.newArray());
    return c.self;
}

Value hideBuiltInItems(Call& c)
{
    // The whole object is replaced and not edited, so a script that kept the former builtInItems
    // sees no change in it.
    if (c.self)
        c.vm.set(c.self, QStringLiteral("builtInItems"), builtInItems(c.vm, false));
    return {};
}

Value copyObject(Call& c, const char* cls, const std::vector<const char*>& properties)
{
    if (!c.self)
        return {};
    // The class is looked up on the global object by name at the time of the call and constructed
    // without arguments. The constructor's defaults come first, and the listed properties are then
    // written over them.
    const Value copy = c.vm.construct(c.vm.get(c.vm.global(), QString::fromLatin1(cls)), {});
    // Values are handed over as they are, so an object among them is shared by the original and
    // the copy. contextMenuCopy handles its two object properties itself for that reason.
    if (copy.isObject())
        for (const char* name : properties)
            c.vm.set(copy.asObject(), QString::fromLatin1(name), c.vm.get(c.self, QString::fromLatin1(name)));
    return copy;
}

Value contextMenuCopy(Call& c)
{
    Value copy = copyObject(c, "ContextMenu", {"onSelect"});
    if (!copy.isObject() || !c.self)
        return copy;
    // Starts with the eight flags on and lays the source's own entries over them, so a flag that
    // the source lacks counts as shown. The new object keeps the two menus apart.
    Object* items = builtInItems(c.vm, true);
    const Value from = c.vm.get(c.self, QStringLiteral("builtInItems"));
    if (from.isObject())
        for (const QString& name : c.vm.enumerate(from.asObject()))
            c.vm.set(items, name, c.vm.get(from.asObject(), name));
    c.vm.set(copy.asObject(), QStringLiteral("builtInItems"), items);
    const Value custom = c.vm.get(c.self, QStringLiteral("customItems"));
    std::vector<Value> copies;
    // Objects are asked for a copy through their own copy method, which lets a script's version of
    // it take part. Other values in the list are passed on unchanged.
    if (custom.isObject())
        for (const Value& item : arrayItems(c.vm, custom.asObject()))
            copies.push_back(item.isObject() ? c.vm.callMethod(item, QStringLiteral("copy"), {}) : item);
    c.vm.set(copy.asObject(), QStringLiteral("customItems"), c.vm.newArray(std::move(copies)));
    return copy;
}

Value contextMenuItemCtor(Call& c)
{
    if (!c.self)
        return {};
    c.vm.set(c.self, QStringLiteral("caption"), c.arg(0));
    c.vm.set(c.self, QStringLiteral("onSelect"), c.arg(1));
    // A missing third argument means no separator, while missing fourth and fifth arguments mean
    // enabled and visible. With three arguments the size is 3, so both are true; an undefined
    // passed outright goes through toBoolean instead.
    c.vm.set(c.self, QStringLiteral("separatorBefore"), Value::boolean(c.args.size() > 2 && c.vm.toBoolean(c.args[2])));
    c.vm.set(c.self, QStringLiteral("enabled"), Value::boolean(c.args.size() <= 3 || c.vm.toBoolean(c.args[3])));
    c.vm.set(c.self, QStringLiteral("visible"), Value::boolean(c.args.size() <= 4 || c.vm.toBoolean(c.args[4])));
    return c.self;
}

Value contextMenuItemCopy(Call& c)
{
    // None of these properties needs a deeper copy: they are a caption, three flags and the
    // handler, which both items may share.
    return copyObject(c, "ContextMenuItem", {"caption", "onSelect", "separatorBefore", "enabled", "visible"});
}

void installDevice(Vm& vm, const char* name)
{
    // Camera.get() and Microphone.get(): no device; names: none.
    Object* proto = vm.newObject();
    // get and names belong to the class, not to its instances, so they are put on the constructor.
    FunctionObject* cls = vm.defineClass(name, self, proto);
    vm.method(cls, "get", nullValue);
    vm.define(cls, QStringLiteral("names"), vm.newArray(), DontEnum);
}

} // namespace

// Adds the classes to the global object. For those that do nothing, the answer is chosen by which
// small function is installed: false or null for what cannot be done, undefined for calls without
// a result.
void installPlatformClasses(Vm& vm)
{
    installExternalInterface(vm);

    Object* file = classWithListeners(vm, "FileReference", fileReferenceCtor);
    for (const char* name : {"browse", "upload", "download"})
        vm.method(file, name, falseValue);
    vm.method(file, "cancel", noValue);
    // Has no constructor of its own, as its instances start without properties; its listeners work
    // as those of FileReference do.
    Object* files = classWithListeners(vm, "FileReferenceList", self);
    vm.method(files, "browse", falseValue);

    Object* connection = vm.newObject();
    vm.defineClass("NetConnection", self, connection);
    vm.method(connection, "connect", netConnectionConnect);
    vm.method(connection, "close", noValue);
    Object* stream = vm.newObject();
    vm.defineClass("NetStream", netStreamCtor, stream);
    vm.method(stream, "play", netStreamPlay);
    for (const char* name : {"pause", "seek", "close", "setBufferTime", "attachVideo", "attachAudio"})
        vm.method(stream, name, noValue);

    Object* local = vm.newObject();
    vm.defineClass("LocalConnection", self, local);
    // Taking a connection name succeeds, but send() answers false, since no other movie can be
    // listening.
    vm.method(local, "connect", trueValue);
    vm.method(local, "send", falseValue);
    vm.method(local, "close", noValue);
    vm.method(local, "domain", localConnectionDomain);

    installDevice(vm, "Camera");
    installDevice(vm, "Microphone");

    Object* print = vm.newObject();
    vm.defineClass("PrintJob", printJobCtor, print);
    vm.method(print, "start", falseValue);
    vm.method(print, "addPage", falseValue);
    vm.method(print, "send", noValue);

    Object* menu = vm.newObject();
    vm.defineClass("ContextMenu", contextMenuCtor, menu);
    vm.method(menu, "hideBuiltInItems", hideBuiltInItems);
    vm.method(menu, "copy", contextMenuCopy);
    Object* item = vm.newObject();
    vm.defineClass("ContextMenuItem", contextMenuItemCtor, item);
    vm.method(item, "copy", contextMenuItemCopy);
}

} // namespace gf::avm1
