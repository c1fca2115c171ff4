// A UI Automation client, as a Windows screen reader is one: it finds the
// game's windows by their titles, writes down each one's tree as UI
// Automation presents it, every focus change, and each new name of the
// message line, one tab-separated line each, into the file it is given.
//
//   uia_client.exe OUTPUT [SECONDS]
//
// Lines (UTF-8, each written whole and flushed at once):
//   connected                                       the client is listening
//   window  TITLE                                   a new window's tree follows
//   element DEPTH TYPE NAME AUTOMATIONID ENABLED KEYBOARDFOCUSABLE HASFOCUS LEFT TOP WIDTH HEIGHT
//   end     TITLE  COUNT                            its tree is complete
//   focus   TYPE NAME AUTOMATIONID                  a focus-changed event
//   line    NAME                                    the message line's name changed
//   front   TITLE                                   another window came to the front
//   gone                                            the race window has closed
//   error   WHAT                                    a call that failed, then it ends
// It ends once the race window has gone, or after SECONDS (600 unless given).
//
// The tree is walked with a walker of its own over every element: Wine's
// ready-made control and raw view walkers answer E_NOTIMPL.
#include <windows.h>

#include <ole2.h>
#include <uiautomation.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

std::FILE *out = nullptr;
std::mutex outLock;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string result(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// Tabs and line breaks inside a field would split it.
std::wstring field(std::wstring text)
{
    for (wchar_t &c : text) {
        if (c == L'\t' || c == L'\n' || c == L'\r')
            c = L' ';
    }
    return text;
}

void write(const std::wstring &line)
{
    const std::lock_guard<std::mutex> hold(outLock);
    std::fputs(utf8(line).c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

std::wstring controlType(int id)
{
    static const wchar_t *const names[] = {
        L"Button", L"Calendar", L"CheckBox", L"ComboBox", L"Edit", L"Hyperlink", L"Image", L"ListItem", L"List",
        L"Menu", L"MenuBar", L"MenuItem", L"ProgressBar", L"RadioButton", L"ScrollBar", L"Slider", L"Spinner",
        L"StatusBar", L"Tab", L"TabItem", L"Text", L"ToolBar", L"ToolTip", L"Tree", L"TreeItem", L"Custom", L"Group",
        L"Thumb", L"DataGrid", L"DataItem", L"Document", L"SplitButton", L"Window", L"Pane", L"Header", L"HeaderItem",
        L"Table", L"TitleBar", L"Separator"};
    const int index = id - UIA_ButtonControlTypeId;
    if (index >= 0 && index < static_cast<int>(std::size(names)))
        return names[index];
    return L"Type" + std::to_wstring(id);
}

std::wstring text(IUIAutomationElement *element, PROPERTYID property)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring result;
    if (SUCCEEDED(element->GetCurrentPropertyValueEx(property, TRUE, &value)) && value.vt == VT_BSTR && value.bstrVal)
        result = value.bstrVal;
    VariantClear(&value);
    return result;
}

// -1 where the provider gave no answer of the kind asked for.
int number(IUIAutomationElement *element, PROPERTYID property)
{
    VARIANT value;
    VariantInit(&value);
    int result = -1;
    if (SUCCEEDED(element->GetCurrentPropertyValueEx(property, TRUE, &value))) {
        if (value.vt == VT_BOOL)
            result = value.boolVal == VARIANT_TRUE ? 1 : 0;
        else if (value.vt == VT_I4)
            result = value.lVal;
    }
    VariantClear(&value);
    return result;
}

std::wstring rectangle(IUIAutomationElement *element)
{
    VARIANT value;
    VariantInit(&value);
    std::wstring result = L"-\t-\t-\t-";
    if (SUCCEEDED(element->GetCurrentPropertyValueEx(UIA_BoundingRectanglePropertyId, TRUE, &value))
        && value.vt == (VT_ARRAY | VT_R8) && value.parray && value.parray->rgsabound[0].cElements == 4) {
        double *at = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(value.parray, reinterpret_cast<void **>(&at)))) {
            result.clear();
            for (int i = 0; i < 4; ++i)
                result += (i ? L"\t" : L"") + std::to_wstring(static_cast<long>(at[i]));
            SafeArrayUnaccessData(value.parray);
        }
    }
    VariantClear(&value);
    return result;
}

std::wstring describe(IUIAutomationElement *element)
{
    return controlType(number(element, UIA_ControlTypePropertyId)) + L"\t" + field(text(element, UIA_NamePropertyId))
           + L"\t" + field(text(element, UIA_AutomationIdPropertyId));
}

class FocusHandler final : public IUIAutomationFocusChangedEventHandler
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (iid == IID_IUnknown || iid == IID_IUIAutomationFocusChangedEventHandler) {
            *object = static_cast<IUIAutomationFocusChangedEventHandler *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUIAutomationElement *sender) override
    {
        if (sender)
            write(L"focus\t" + describe(sender));
        return S_OK;
    }

private:
    LONG m_references = 1;
};

struct Walk
{
    IUIAutomationTreeWalker *walker;
    int count = 0;
    IUIAutomationElement *messageLine = nullptr;  // found on the way, kept
};

// A tree that loops must still end.
constexpr int Deepest = 16;
constexpr int MostElements = 2000;

void walk(Walk &state, IUIAutomationElement *element, int depth)
{
    if (depth > Deepest || state.count >= MostElements)
        return;
    ++state.count;
    const std::wstring id = text(element, UIA_AutomationIdPropertyId);
    write(L"element\t" + std::to_wstring(depth) + L"\t" + describe(element) + L"\t"
          + std::to_wstring(number(element, UIA_IsEnabledPropertyId)) + L"\t"
          + std::to_wstring(number(element, UIA_IsKeyboardFocusablePropertyId)) + L"\t"
          + std::to_wstring(number(element, UIA_HasKeyboardFocusPropertyId)) + L"\t" + rectangle(element));
    // The message line is the one label the game writes its messages to.
    const std::wstring tail = L".Ausgabe";
    if (!state.messageLine && id.size() >= tail.size() && id.compare(id.size() - tail.size(), tail.size(), tail) == 0) {
        element->AddRef();
        state.messageLine = element;
    }
    IUIAutomationElement *child = nullptr;
    if (FAILED(state.walker->GetFirstChildElement(element, &child)))
        return;
    while (child) {
        walk(state, child, depth + 1);
        IUIAutomationElement *next = nullptr;
        const HRESULT found = state.walker->GetNextSiblingElement(child, &next);
        child->Release();
        child = SUCCEEDED(found) ? next : nullptr;
    }
}

struct Found
{
    std::map<HWND, std::wstring> windows;
};

BOOL CALLBACK collect(HWND window, LPARAM data)
{
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    const std::wstring name = title;
    if (name == L"Kriechderby" || name == L"Hilfe")
        reinterpret_cast<Found *>(data)->windows[window] = name;
    return TRUE;
}

int fail(const wchar_t *what, HRESULT result)
{
    wchar_t code[16];
    std::swprintf(code, std::size(code), L"%08lx", static_cast<unsigned long>(result));
    write(std::wstring(L"error\t") + what + L" (HRESULT " + code + L")");
    return 1;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: uia_client.exe OUTPUT [SECONDS]\n", stderr);
        return 2;
    }
    out = _wfopen(argv[1], L"w");
    if (!out) {
        std::fputs("cannot write the output file\n", stderr);
        return 2;
    }
    const DWORD lifetime = 1000 * (argc == 3 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 600);

    // Events arrive on threads of UI Automation's own, which a
    // multithreaded apartment lets call in at any time.
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result))
        return fail(L"CoInitializeEx", result);
    IUIAutomation *automation = nullptr;
    result = CoCreateInstance(CLSID_CUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUIAutomation,
                              reinterpret_cast<void **>(&automation));
    if (FAILED(result))
        return fail(L"CoCreateInstance(CLSID_CUIAutomation)", result);
    IUIAutomationCondition *everything = nullptr;
    result = automation->CreateTrueCondition(&everything);
    if (FAILED(result))
        return fail(L"CreateTrueCondition", result);
    IUIAutomationTreeWalker *walker = nullptr;
    result = automation->CreateTreeWalker(everything, &walker);
    if (FAILED(result))
        return fail(L"CreateTreeWalker", result);
    auto *focus = new FocusHandler;
    result = automation->AddFocusChangedEventHandler(nullptr, focus);
    if (FAILED(result))
        return fail(L"AddFocusChangedEventHandler", result);
    write(L"connected");

    std::set<HWND> seen;
    IUIAutomationElement *messageLine = nullptr;
    std::wstring lastLine;
    bool raceSeen = false;
    std::wstring lastFront;
    bool frontWritten = false;
    const ULONGLONG started = GetTickCount64();
    while (GetTickCount64() - started < lifetime) {
        // Where the X server sees only the desktop's window, this is how a
        // test knows which of the game's windows is in front.
        wchar_t front[256] = {};
        if (const HWND window = GetForegroundWindow())
            GetWindowTextW(window, front, static_cast<int>(std::size(front)));
        if (!frontWritten || lastFront != front) {
            lastFront = front;
            frontWritten = true;
            write(L"front\t" + field(lastFront));
        }
        Found found;
        EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
        bool raceShown = false;
        for (const auto &[window, title] : found.windows) {
            raceShown = raceShown || title == L"Kriechderby";
            if (!seen.insert(window).second)
                continue;
            IUIAutomationElement *root = nullptr;
            result = automation->ElementFromHandle(window, &root);
            if (FAILED(result) || !root)
                return fail((L"ElementFromHandle for " + title).c_str(), result);
            write(L"window\t" + title);
            Walk state{walker};
            walk(state, root, 0);
            write(L"end\t" + title + L"\t" + std::to_wstring(state.count));
            if (!messageLine && state.messageLine)
                messageLine = state.messageLine;
            else if (state.messageLine)
                state.messageLine->Release();
            root->Release();
        }
        raceSeen = raceSeen || raceShown;
        if (raceSeen && !raceShown) {
            write(L"gone");
            break;
        }
        if (messageLine) {
            const std::wstring now = text(messageLine, UIA_NamePropertyId);
            if (now != lastLine) {
                lastLine = now;
                write(L"line\t" + field(now));
            }
        }
        Sleep(50);
    }
    automation->RemoveAllEventHandlers();
    if (messageLine)
        messageLine->Release();
    focus->Release();
    walker->Release();
    everything->Release();
    automation->Release();
    CoUninitialize();
    std::fclose(out);
    return 0;
}
