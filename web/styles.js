// The terminal library styles its renderer with <style> elements and style attributes, which a
// Content-Security-Policy without 'unsafe-inline' in style-src refuses (the screen then shows
// bare text). The same rules go through the CSSOM instead, which no policy restricts: a style
// element the library makes is a hidden element whose text fills a constructed style sheet
// that the document adopts, and a style attribute is set as the element's style declaration.
// This runs before the terminal library, which makes its style elements when it opens.
(function (root) {
  'use strict';
  const doc = root.document;
  root.vsfStyles = true;
  if (typeof CSSStyleSheet !== 'function' || !('adoptedStyleSheets' in doc)) return;
  try {
    new CSSStyleSheet().replaceSync('');
  } catch (e) {
    return;  // no constructed sheets: the library's own elements, as before
  }

  const createElement = Document.prototype.createElement;
  function styleElement(owner) {
    const el = createElement.call(owner, 'vsf-style');
    el.hidden = true;
    const sheet = new CSSStyleSheet();
    let text = '';
    const adopt = (on) => {
      const others = owner.adoptedStyleSheets.filter((s) => s !== sheet);
      owner.adoptedStyleSheets = on ? [...others, sheet] : others;
    };
    Object.defineProperties(el, {
      textContent: {
        get: () => text,
        set: (value) => {
          text = value === null || value === undefined ? '' : String(value);
          sheet.replaceSync(text);
        },
      },
      sheet: { get: () => sheet },
      // Ignored as they are on an element the sheet does not come from.
      type: { value: 'text/css', writable: true },
      media: { value: '', writable: true },
      remove: { value: () => { adopt(false); Element.prototype.remove.call(el); } },
    });
    adopt(true);
    return el;
  }
  Document.prototype.createElement = function (name, options) {
    if (typeof name === 'string' && name.toLowerCase() === 'style') return styleElement(this);
    return createElement.call(this, name, options);
  };

  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name, value) {
    if (typeof name === 'string' && name.toLowerCase() === 'style' && this.style) {
      this.style.cssText = String(value);
      return;
    }
    setAttribute.call(this, name, value);
  };
})(window);
