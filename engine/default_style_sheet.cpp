/*
 * Builds the base style sheet once, on the first call, by parsing inline CSS text with
 * ParseStyleSheet, and returns that same object on every later call. Its rules give HTML and book
 * elements their display, margins, heading sizes, fonts, list markers, quotes around q, and
 * direction from dir attributes. Function-local static initialisation runs the parse exactly once,
 * even when several threads make the first call together.
 */
#include "engine/css.h"

namespace engine {

const StyleSheet& DefaultStyleSheet() {
    // tr is listed with display: block in the first rule and given display: table-row further
    // down, both by a bare type selector of equal specificity, so which one applies rests on the
    // order the cascade gives rules. In the dir rules, right-to-left lists move their 2em indent
    // from the left padding to the right.
    static const StyleSheet sheet = ParseStyleSheet(R"css(
html, body, div, p, h1, h2, h3, h4, h5, h6, blockquote, pre, ul, ol, dl, dt, dd, address,
section, article, aside, header, footer, nav, figure, figcaption, main, center, hr, form,
fieldset, legend, details, summary, table, caption, thead, tbody, tfoot, tr, td, th,
hgroup, dialog { display: block }
li { display: list-item }
tr { display: table-row }
td, th { padding: 0.1em 0.2em }
th { text-align: center }
head, script, style, title, meta, link, template, base { display: none }
noscript { display: block }
annotation, annotation-xml, rp { display: none }
math[display=block] { display: block; text-align: center }
body { font-family: serif; color: #000000; }
p { margin-top: 0.5em; margin-bottom: 0.5em }
h1 { font-size: 1.6em; font-weight: bold; margin: 0.67em 0 }
h2 { font-size: 1.4em; font-weight: bold; margin: 0.75em 0 }
h3 { font-size: 1.2em; font-weight: bold; margin: 0.83em 0 }
h4 { font-size: 1em; font-weight: bold; margin: 1em 0 }
h5 { font-size: 0.9em; font-weight: bold; margin: 1em 0 }
h6 { font-size: 0.8em; font-weight: bold; margin: 1em 0 }
h1, h2, h3, h4, h5, h6 { page-break-after: avoid }
b, strong, th, dt { font-weight: bold }
i, em, cite, var, dfn, address { font-style: italic }
a { color: #0000EE; text-decoration: underline }
ul, ol { margin: 0.5em 0; padding-left: 2em }
ul { list-style-type: disc }
ol { list-style-type: decimal }
dd { margin-left: 2em }
blockquote, figure { margin: 0.5em 2em }
pre { white-space: pre; font-family: monospace; margin: 0.5em 0 }
code, tt, kbd, samp { font-family: monospace }
hr { margin: 0.5em 0; border: 1px inset; color: gray; height: 0 }
sup { vertical-align: super; font-size: smaller }
sub { vertical-align: sub; font-size: smaller }
u, ins { text-decoration: underline }
s, strike, del { text-decoration: line-through }
small { font-size: smaller }
big { font-size: larger }
center, caption { text-align: center }
q::before { content: open-quote }
q::after { content: close-quote }
[dir] { unicode-bidi: isolate }
[dir=rtl] { direction: rtl }
[dir=ltr] { direction: ltr }
[dir=auto] { direction: auto; unicode-bidi: plaintext }
bdo[dir] { unicode-bidi: isolate-override }
[dir=rtl] ul, [dir=rtl] ol, ul[dir=rtl], ol[dir=rtl] { padding-left: 0; padding-right: 2em }
)css");
    // A reference to the static, valid for the rest of the program.
    return sheet;
}

}  // namespace engine
