// The host's script in every window's top frame, added at document start before any of
// the page's own scripts: the command and event channel, link handling and drag regions.
#include "core/commands.hpp"
#include "core/identity.hpp"
#include "core/permissions.hpp"
#include "shell/gtk/backend_private.hpp"

namespace lumra::shell::gtk {
namespace {

// Kept in one raw string so it reads as the JavaScript it is. `__LABEL__` and `__IPC__`
// are replaced by JSON string literals.
constexpr std::string_view script_template = R"JS((() => {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__lumraHost')) return;
  // Captured now, so later changes to the page's globals cannot reroute the channel.
  const fetchNow = window.fetch.bind(window);
  const dispatchNow = window.dispatchEvent.bind(window);
  const PostEvent = window.CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const label = __LABEL__;
  const base = __IPC__ + '/';
  const listeners = new Map();

  async function invoke(name, args) {
    const response = await fetchNow(base + encodeURIComponent(String(name)), {
      method: 'POST',
      body: stringify(args === undefined || args === null ? {} : args),
      cache: 'no-store',
    });
    const text = await response.text();
    if (response.status !== 200) throw new Error(text);
    return text === '' ? null : parse(text);
  }

  // No request and no promise: the host's own world forwards the event as a script message.
  function post(name, args) {
    const body = stringify(args === undefined || args === null ? {} : args);
    dispatchNow(new PostEvent('lumra-host-post', { detail: String(name) + '\n' + body }));
  }

  // The handler is in place before the host hears of it, so an event the host sends as soon
  // as it accepts the listener (a reloaded page's resume) is never missed.
  async function listen(event, handler) {
    const name = String(event);
    let byKey = listeners.get(name);
    if (!byKey) {
      byKey = new Map();
      listeners.set(name, byKey);
    }
    const key = {};
    byKey.set(key, handler);
    let id;
    try {
      id = await invoke('event.listen', { event: name });
    } catch (error) {
      byKey.delete(key);
      throw error;
    }
    return async () => {
      const current = listeners.get(name);
      if (current) current.delete(key);
      await invoke('event.unlisten', { event: name, id });
    };
  }

  function dispatch(event, payload) {
    const byKey = listeners.get(event);
    if (!byKey) return;
    for (const handler of Array.from(byKey.values())) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, '__lumraHost_dispatch', {
    value: dispatch, enumerable: false, writable: false, configurable: false,
  });
  Object.defineProperty(window, '__lumraHost', {
    value: Object.freeze({ label, invoke, post, listen }),
    enumerable: true, writable: false, configurable: false,
  });

  // The host's own address rule, so nothing is asked for that the opener would refuse.
  const external = new RegExp(__OPEN_PATTERN__, 'i');
  // The host opens addresses only for the page's own documents, never for the engine's
  // new-window requests (a frame of another site makes those too): window.open and
  // target=_blank links of this document go to the default handler from here.
  const openOutside = (address) => {
    if (!external.test(address)) return;
    invoke('opener.open_url', { url: address }).catch(() => {});
  };
  window.open = function open(url) {
    if (url !== undefined && url !== null && url !== '') {
      try {
        openOutside(new URL(String(url), document.baseURI).href);
      } catch {}
    }
    return null;
  };
  document.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start && start.closest('a[href]');
    if (!link || (link.getAttribute('target') || '').toLowerCase() !== '_blank') return;
    const href = link.href;
    if (!href || !external.test(href)) return;
    event.preventDefault();
    openOutside(href);
  }, true);

  // Controls inside a drag strip (the title bar's buttons) stay clickable.
  const interactive = 'button, a, input, select, textarea, [role="button"], [data-no-drag]';
  const inDragRegion = (target) => {
    if (!(target instanceof Element)) return false;
    const region = target.closest('[data-drag-region]');
    if (region === null) return false;
    const control = target.closest(interactive);
    return control === null || !region.contains(control);
  };
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail > 1 || !inDragRegion(event.target)) return;
    invoke('window.start_dragging').catch(() => {});
  });
  document.addEventListener('dblclick', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    invoke('window.toggle_maximize').catch(() => {});
  });
})();
)JS";

// Puts `value` in place of the first `marker` found, changing `text` itself. A second occurrence
// would stay as it is, so the template may name each marker only once. For example, `const label =
// __LABEL__;` with the value `"main"`, quotes included, becomes `const label = "main";`.
void replace(std::string& text, std::string_view marker, const std::string& value) {
    auto at = text.find(marker);
    // A marker that is not found leaves the text untouched. The test is needed because
    // `std::string::replace` throws `std::out_of_range` for a position past the end, which `npos`
    // would be.
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

} // namespace

// Builds the script for one window. The label is the only part that depends on the argument, so a
// script built for one window must not be given to another: its page would read the wrong `label`
// from `__lumraHost`. The label is there for the page's information; the command channel finds the
// calling window by its web view instead.
std::string injected_script(std::string_view label) {
    // The template is a constant view, so the markers are replaced in a copy that belongs to this
    // call.
    std::string script(script_template);
    // The quoted value brings its own quotation marks and escapes, which is why the template
    // writes the marker bare. Quotes around the marker in the template would break the script's
    // syntax, and a label pasted in unquoted would be read as code.
    replace(script, "__LABEL__", commands::quote(label));
    // The script adds the slash and the encoded command name itself, so the origin goes in without
    // a trailing slash. `invoke('window.hide')` then posts to the origin followed by
    // `/window.hide`, the form `command_name` in ipc_scheme.cpp takes apart.
    replace(script, "__IPC__", commands::quote(identity::ipc_origin));
    // The pattern reaches `new RegExp` as a string, so its backslashes have to survive one round
    // of string parsing. A pattern containing `\.` stands in the literal as `\\.` and is `\.`
    // again when the expression is built. The script's test only spares useless requests;
    // `opener.open_url` validates the address again in the host.
    replace(script, "__OPEN_PATTERN__", commands::quote(permissions::open_url_pattern()));
    return script;
}

} // namespace lumra::shell::gtk
