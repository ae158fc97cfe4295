// Kodeon's pages: the copy buttons. A button with data-copy="ID" copies the text of the element ID.
'use strict';

(function () {
    function flash(button, text) {
        if (!button.dataset.label) {
            button.dataset.label = button.textContent;
        }
        button.textContent = text;
        window.setTimeout(function () {
            button.textContent = button.dataset.label;
        }, 1500);
    }

    // Without the clipboard interface: select the text and ask the browser to copy the selection; when
    // even that is refused the text stays selected for Ctrl+C.
    function copyBySelection(button, source) {
        var range = document.createRange();
        range.selectNodeContents(source);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        var copied = false;
        try {
            copied = document.execCommand('copy');
        } catch (error) {
            copied = false;
        }
        flash(button, copied ? 'Copied' : 'Press Ctrl+C');
    }

    document.addEventListener('click', function (event) {
        var button = event.target.closest('button[data-copy]');
        if (!button) {
            return;
        }
        var source = document.getElementById(button.dataset.copy);
        if (!source) {
            return;
        }
        var text = source.textContent;
        if (navigator.clipboard && navigator.clipboard.writeText) {
            navigator.clipboard.writeText(text).then(function () {
                flash(button, 'Copied');
            }, function () {
                copyBySelection(button, source);
            });
        } else {
            copyBySelection(button, source);
        }
    });
})();
