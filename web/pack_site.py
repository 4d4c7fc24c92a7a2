#!/usr/bin/env python3
"""The site's build steps that are not compiling: the font subset, the single-file page and the
precompressed copies.

  pack_site.py font CP437_H FONT OUT        the font with only the glyphs the screen can show
  pack_site.py version SITE STAMP           every file index.html names, by a version of its content
  pack_site.py single SITE OUT              SITE/index.html with everything in it, as one file
  pack_site.py compress SITE STAMP          FILE.gz and FILE.br beside every file of SITE
"""
import base64
import gzip
import hashlib
import json
import os
import re
import sys


def screen_glyphs(cp437_h):
    """The code points of code page 437's glyphs (the only ones the presenter shows), with
    ASCII (the solver's text) and the page's own texts."""
    with open(cp437_h, encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("cp437_to_unicode"):]
    table = table[:table.index("};")]
    points = set(range(0x20, 0x7F))
    for escape, plain in re.findall(r"U'(?:\\u([0-9A-Fa-f]{4})|(\\.|[^\\']))'", table):
        points.add(int(escape, 16) if escape else ord(plain[-1]))
    if len(points) < 250:
        sys.exit(f"{cp437_h}: only {len(points)} glyphs found in cp437_to_unicode")
    return sorted(points)


def subset_font(cp437_h, font, out):
    from fontTools import subset

    options = subset.Options()
    options.layout_features = []
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]  # the copyright and licence stay
    options.hinting = False
    options.notdef_outline = True
    options.drop_tables += ["FFTM"]  # a font editor's timestamps
    loaded = subset.load_font(font, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=screen_glyphs(cp437_h))
    subsetter.subset(loaded)
    subset.save_font(loaded, out, options)


def data_url(path, mime):
    with open(path, "rb") as f:
        return f"data:{mime};base64," + base64.b64encode(f.read()).decode("ascii")


def read(site, name):
    with open(os.path.join(site, name), encoding="utf-8") as f:
        return f.read()


def sha256_source(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def script_tag(source, hashes):
    # A script's text may not close its own element.
    source = source.replace("</script", "<\\/script")
    hashes.append(sha256_source(source))
    return f"<script>{source}</script>"


# A reference to a file of the site in index.html or a style sheet, with the version it may
# carry already (the build versions the same copies again after any file has changed).
LOCAL_REF = re.compile(r'((?:src|href)="|url\(")((?!data:|https?:|#)[^"?]+)(\?v=[0-9a-f]+)?(")')
# The files the page fetches by itself (host.js, through the table in index.html).
FETCHED = ("vsf.wasm", "speaker.wasm", "speaker-worklet.js", "walkthru.js", "walkthru.wasm")


def content_version(site, name):
    with open(os.path.join(site, name), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:12]


def version_site(site, stamp):
    """A version of its content in the query of every reference to a file of the site, so that
    a cache that keeps files for a year never pairs an old file with a new one: the style sheets'
    references first (the font), then index.html's, whose own name never changes and which the
    host serves for revalidation."""
    def versioned(text, base):
        def ref(m):
            name = os.path.normpath(os.path.join(base, m.group(2)))
            if not os.path.isfile(os.path.join(site, name)):
                return m.group(0)
            return f"{m.group(1)}{m.group(2)}?v={content_version(site, name)}{m.group(4)}"
        return LOCAL_REF.sub(ref, text)

    for folder, _, files in os.walk(site):
        for name in files:
            if name.endswith(".css"):
                path = os.path.join(folder, name)
                css = read(site, path)
                new = versioned(css, os.path.relpath(folder, site))
                if new != css:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(new)
    html = versioned(read(site, "index.html"), ".")
    names = [f"{n}?v={content_version(site, n)}" for n in FETCHED if os.path.isfile(os.path.join(site, n))]
    html, n = re.subn(r'(<meta name="vsf-files" content=")[^"]*(">)',
                      lambda m: m.group(1) + " ".join(names) + m.group(2), html)
    if n != 1:
        sys.exit("index.html: no vsf-files table to fill")
    with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
        f.write(html)
    with open(stamp, "w") as f:
        f.write("")


def single_page(site, out):
    """The page as one file that runs from a double-click (file:// included): the style sheets,
    the font, the icon, the scripts and the modules in it, and a Content-Security-Policy that
    allows exactly those scripts by their hashes."""
    # Nothing is fetched: no versions, and no table of them.
    html = re.sub(r"\?v=[0-9a-f]+", "", read(site, "index.html"))
    html = re.sub(r'<meta name="vsf-files"[^>]*>\n', "", html)
    head_scripts = re.findall(r'<script src="([^"]+)" defer></script>\n', html)
    if not head_scripts:
        sys.exit("index.html: no deferred scripts found")
    html = re.sub(r'<script src="[^"]+" defer></script>\n', "", html)
    html = re.sub(r'<link rel="preload"[^>]*>\n', "", html)

    style_hashes = []

    def style(match):
        css = re.sub(r"\?v=[0-9a-f]+", "", read(site, match.group(1)))
        css = re.sub(r'url\("([^"]+\.ttf)"\)', lambda m: f'url("{data_url(os.path.join(site, m.group(1)), "font/ttf")}")', css)
        style_hashes.append(sha256_source(css))
        return f"<style>{css}</style>"

    html = re.sub(r'<link rel="stylesheet" href="([^"]+)">', style, html)
    html = html.replace('href="favicon.svg"', f'href="{data_url(os.path.join(site, "favicon.svg"), "image/svg+xml")}"')

    inline = {}
    for name in ("vsf.wasm", "speaker.wasm", "walkthru.wasm"):
        path = os.path.join(site, name)
        if os.path.exists(path):
            with open(path, "rb") as f:
                inline[name] = base64.b64encode(f.read()).decode("ascii")
    inline["speaker-worklet.js"] = read(site, "speaker-worklet.js")
    programs = ["walkthru.js"] if "walkthru.wasm" in inline else []

    hashes = []
    body_end = html.index('<script src="card.js"></script>')
    scripts = [script_tag(read(site, "card.js"), hashes),
               script_tag("window.vsfInline = " + json.dumps(inline) + ";", hashes)]
    for name in head_scripts[:-1] + programs + head_scripts[-1:]:
        scripts.append(script_tag(read(site, name), hashes))
    html = html[:body_end] + "\n".join(scripts) + html[body_end + len('<script src="card.js"></script>'):]

    # The worklet's module comes from a data: URL made of its source, the font and the icon are
    # data: URLs; nothing is fetched. The style sheets are allowed by their hashes too: the
    # terminal library's own rules go through the CSSOM (styles.js).
    policy = ("default-src 'none'; script-src " + " ".join(hashes) + " 'wasm-unsafe-eval' data:; "
              "style-src " + " ".join(style_hashes) + "; img-src data:; font-src data:; connect-src 'none'; "
              "object-src 'none'; base-uri 'none'; form-action 'none'")
    html, n = re.subn(r'(<meta http-equiv="Content-Security-Policy" content=")[^"]*(">)',
                      lambda m: m.group(1) + policy + m.group(2), html)
    if n != 1:
        sys.exit("index.html: no Content-Security-Policy to replace")
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


def compress(site, stamp):
    import brotli

    for folder, _, files in os.walk(site):
        for name in files:
            if name.endswith((".gz", ".br")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            with open(path + ".gz", "wb") as f:
                f.write(gzip.compress(data, compresslevel=9, mtime=0))
            with open(path + ".br", "wb") as f:
                f.write(brotli.compress(data, quality=11))
    with open(stamp, "w") as f:
        f.write("")


def main(argv):
    if len(argv) == 5 and argv[1] == "font":
        subset_font(argv[2], argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == "version":
        version_site(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "single":
        single_page(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "compress":
        compress(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
