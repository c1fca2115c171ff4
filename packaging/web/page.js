// Starts the game's module in the page: downloads it with a progress bar,
// hands Qt the element it draws its screen into, fits the page to a small
// screen, and says so when the game has ended or could not start. Loaded
// after the module's own loader, kriechderby.js.
"use strict";

(() => {
    const loading = document.getElementById("loading");
    const progress = document.getElementById("progress");
    const status = document.getElementById("status");
    const screen = document.getElementById("screen");
    const ended = document.getElementById("ended");

    // The room the largest window (help, 802 x 556, with Qt's frame) takes on
    // the page, in CSS pixels, with a small margin.
    const needed = { width: 830, height: 610 };
    const fontFile = "LiberationSans-Regular.ttf";

    // A phone shows a page of device width at a scale of 1, so a window
    // wider than its screen would reach past its edges. Asked for a wider
    // page, the browser scales the whole page down to fit, keeping its
    // proportions, and still draws it at the screen's full density. A
    // desktop browser ignores this and shows the window at its size.
    function fitPageToScreen() {
        const meta = document.querySelector('meta[name="viewport"]');
        const width = window.screen.width;
        const height = window.screen.height;
        if (width >= needed.width && height >= needed.height) {
            meta.content = "width=device-width, initial-scale=1";
            return;
        }
        const pageWidth = Math.ceil(Math.max(needed.width, needed.height * width / height));
        meta.content = `width=${pageWidth}`;
    }
    fitPageToScreen();
    window.addEventListener("orientationchange", fitPageToScreen);

    function fail(text) {
        loading.hidden = false;
        screen.hidden = true;
        progress.hidden = true;
        status.textContent = `Das Spiel konnte nicht starten: ${text}`;
        console.error(text);
    }

    // Read here rather than by the module's loader, so that the bar shows
    // how much has come. The size is the uncompressed module's, which is what
    // the reader counts whatever encoding the server chose.
    async function downloadModule() {
        const response = await fetch(document.body.dataset.module);
        if (!response.ok)
            throw new Error(`${document.body.dataset.module}: ${response.status} ${response.statusText}`);
        const total = Number(document.body.dataset.moduleBytes);
        const reader = response.body.getReader();
        const parts = [];
        let received = 0;
        for (;;) {
            const { done, value } = await reader.read();
            if (done)
                break;
            parts.push(value);
            received += value.length;
            progress.value = Math.min(received / total, 1);
        }
        status.textContent = "Das Spiel startet …";
        progress.removeAttribute("value");
        return WebAssembly.compile(await new Blob(parts).arrayBuffer());
    }

    // The game says so just before it quits (src/controls/browser.cpp); the
    // page then says that it has ended, rather than going blank.
    window.addEventListener("applicationquit", () => {
        screen.hidden = true;
        ended.hidden = false;
        document.title = "Kriechderby – beendet";
        document.getElementById("again").focus();
    });
    document.getElementById("again").addEventListener("click", () => window.location.reload());

    // The classic font, once for both: the page's own text and Qt's title
    // bars get it as a font face, the game as a file (src/controls/browser.cpp).
    // Qt's title bars ask for a family of their own by name, which no
    // browser here has; that name gets the same face.
    async function downloadFont() {
        const response = await fetch(fontFile);
        if (!response.ok)
            throw new Error(`${fontFile}: ${response.status} ${response.statusText}`);
        const bytes = await response.arrayBuffer();
        const file = new Uint8Array(bytes.slice(0));
        for (const family of ["Liberation Sans", "Lucida Grande"])
            document.fonts.add(await new FontFace(family, bytes).load());
        return file;
    }

    // Qt's accessibility writes a radio button's or check box's name as
    // text inside its <input>, where no screen reader looks; the page gives
    // each the same name as its label. Qt draws into a shadow tree of its
    // own, made when the program starts.
    // It also gives every radio button one shared group name, so that the
    // browser checks only one of all of them, and writes "false" into the
    // checked attribute, whose mere presence means checked: each input
    // here stands alone and shows what Qt says of it.
    function nameInputs(root) {
        for (const input of root.querySelectorAll('input[type="radio"], input[type="checkbox"]')) {
            const name = input.textContent.trim();
            if (name && input.getAttribute("aria-label") !== name)
                input.setAttribute("aria-label", name);
            if (input.name)
                input.removeAttribute("name");
            input.checked = input.getAttribute("checked") === "true";
        }
    }
    // Qt offers its accessibility only after a hidden English button in
    // each window is pressed, which a player who needs it cannot find by
    // Tab: the canvas keeps Tab for the game's own controls. The page
    // presses it as soon as it is there.
    function enableAccessibility(root) {
        root.querySelector("button.hidden-visually-read-by-screen-reader")?.click();
    }
    // A press on a window that a modal one blocks takes the page's focus
    // away from the modal window, though Qt keeps that one active: the keys
    // would then reach no window that takes them, and the error box would
    // no longer hear Return. Once Qt has handled the press, the focus goes
    // back to the window Qt holds active.
    function keepKeysWithActiveWindow(root) {
        root.addEventListener("pointerdown", () => setTimeout(() => {
            const focused = root.activeElement?.closest(".qt-window");
            const active = root.querySelector(".qt-window:not(.inactive)");
            if (active && focused !== active)
                active.querySelector("canvas")?.focus();
        }), true);
    }
    // A screen reader's browse mode moves the page's focus onto the element
    // Qt made for a control, while Qt hands every key to the control that
    // has its own focus: Return on "Hilfe" started a race. The keys that
    // activate an element stay with the browser, whose click or change Qt
    // passes on to that very control.
    function activateReadControl(root) {
        for (const type of ["keydown", "keypress", "keyup"])
            root.addEventListener(type, event => {
                if ((event.key === "Enter" || event.key === " ")
                        && event.target.closest?.(".qt-window-a11y-container"))
                    event.stopPropagation();
            }, true);
    }
    new MutationObserver((_, watching) => {
        const root = screen.querySelector("#qt-shadow-container")?.shadowRoot;
        if (!root)
            return;
        watching.disconnect();
        keepKeysWithActiveWindow(root);
        activateReadControl(root);
        enableAccessibility(root);
        nameInputs(root);
        new MutationObserver(() => { enableAccessibility(root); nameInputs(root); })
            .observe(root, { childList: true, subtree: true, characterData: true, attributeFilter: ["checked"] });
    }).observe(screen, { childList: true, subtree: true });

    const module = downloadModule();
    module.catch(error => fail(error.message));
    downloadFont().then(font => window.kriechderby_entry({
        qtContainerElements: [screen],
        instantiateWasm(imports, instantiated) {
            module.then(compiled => WebAssembly.instantiate(compiled, imports)
                .then(instance => {
                    // The module's memory, for whoever watches it from the
                    // console or a test; its export's name is minified.
                    window.kriechderbyMemory = Object.values(instance.exports)
                        .find(value => value instanceof WebAssembly.Memory);
                    instantiated(instance, compiled);
                }))
                .catch(error => fail(error.message));
            return {};
        },
        onRuntimeInitialized() {
            loading.hidden = true;
            screen.hidden = false;
        },
        preRun: [instance => {
            instance.FS.mkdir("/fonts");
            instance.FS.writeFile(`/fonts/${fontFile}`, font);
        }],
        onAbort: text => fail(String(text)),
    })).catch(error => fail(error.message ?? String(error)));
})();
