#!/usr/bin/env python3
"""Writes four books of many small pictures and elements into a folder, for
engine_vs_mutool --corpus FOLDER (a corpus of what the real books do not have):

  png-formulas.epub    40 chapters of text with 14,000 small PNG formulas inline
  svg-formulas.epub    20 chapters with 7,000 small SVG files as inline pictures
  inline-svg.epub      20 chapters with 12,000 <svg> elements of paths in the text
  mathml.epub          30 chapters with 18,000 MathML formulas of a dozen elements each

    bench/picture_books.py FOLDER
"""

import os
import random
import struct
import sys
import zipfile
import zlib

CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="OEBPS/book.opf" '
             'media-type="application/oebps-package+xml"/></rootfiles></container>')


def png(width, height, rnd):
    rows = b''.join(b'\x00' + bytes(rnd.choice((0, 255)) for _ in range(width))
                    for _ in range(height))

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


def svg(width, height, inner):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d">%s</svg>' % (width, height, width, height, inner))


def curve(width, height):
    return ('<path d="M%d 2 C 5 %d, 10 10, 20 %d Z" fill="black"/>'
            '<path d="M0 0 L%d %d" stroke="black"/>' % (width // 2, height, height, width, height))


class Book:
    def __init__(self, path, uuid):
        self.zip = zipfile.ZipFile(path, 'w')
        self.zip.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip')
        self.zip.writestr('META-INF/container.xml', CONTAINER, zipfile.ZIP_DEFLATED)
        self.manifest, self.spine, self.uuid = [], [], uuid

    def add(self, name, data, media, properties=''):
        self.zip.writestr('OEBPS/' + name, data, zipfile.ZIP_DEFLATED)
        ident = 'i%d' % len(self.manifest)
        extra = ' properties="%s"' % properties if properties else ''
        self.manifest.append('<item id="%s" href="%s" media-type="%s"%s/>' %
                             (ident, name, media, extra))
        return ident

    def chapter(self, number, paragraphs, properties=''):
        body = ''.join('<p>%s.</p>' % p for p in paragraphs)
        xhtml = ('<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
                 '<head><title>%d</title><style>img{vertical-align:middle}</style></head>'
                 '<body><h1>Chapter %d</h1>%s</body></html>' % (number, number, body))
        ident = self.add('c%03d.xhtml' % number, xhtml, 'application/xhtml+xml', properties)
        self.spine.append('<itemref idref="%s"/>' % ident)

    def close(self):
        opf = ('<?xml version="1.0" encoding="utf-8"?><package xmlns="http://www.idpf.org/2007/opf" '
               'version="3.0" unique-identifier="id"><metadata '
               'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:uuid:%s'
               '</dc:identifier><dc:title>Pictures</dc:title><dc:language>en</dc:language>'
               '</metadata><manifest>%s</manifest><spine>%s</spine></package>' %
               (self.uuid, ''.join(self.manifest), ''.join(self.spine)))
        self.zip.writestr('OEBPS/book.opf', opf, zipfile.ZIP_DEFLATED)
        self.zip.close()


def pictures(folder, name, uuid, chapters, kind):
    rnd = random.Random(7)
    book = Book(os.path.join(folder, name), uuid)
    count = 0
    for number in range(chapters):
        paragraphs = []
        for _ in range(120):
            parts = []
            for k in range(6):
                parts.append('Let <i>x</i><sub>%d</sub> and <i>y</i><sup>2</sup> be '
                             '<span>values</span> with' % k)
                if rnd.random() < 0.5:
                    count += 1
                    width, height = rnd.randint(20, 120), rnd.randint(12, 30)
                    if kind == 'png':
                        src = 'img/f%05d.png' % count
                        book.add(src, png(width, height, rnd), 'image/png')
                    else:
                        src = 'img/f%05d.svg' % count
                        book.add(src, svg(width, height, curve(width, height)), 'image/svg+xml')
                    parts.append('<img src="%s" alt="formula %d"/>' % (src, count))
            paragraphs.append(' '.join(parts))
        book.chapter(number, paragraphs)
    book.close()


def inline(folder, name, uuid, chapters, kind):
    rnd = random.Random(7)
    book = Book(os.path.join(folder, name), uuid)
    for number in range(chapters):
        paragraphs = []
        for p in range(100):
            parts = []
            for k in range(6):
                if kind == 'svg':
                    width, height = rnd.randint(30, 120), rnd.randint(14, 28)
                    formula = svg(width, height, curve(width, height))
                else:
                    formula = ('<math xmlns="http://www.w3.org/1998/Math/MathML"><mrow><msub>'
                               '<mi>x</mi><mn>%d</mn></msub><mo>+</mo><mfrac><mrow><mi>a</mi>'
                               '<mo>&#x2212;</mo><mi>b</mi></mrow><msqrt><mi>c</mi></msqrt>'
                               '</mfrac><mo>=</mo><msup><mi>y</mi><mn>2</mn></msup></mrow>'
                               '</math>' % (p * 6 + k))
                parts.append('Let the value be %s for each case' % formula)
            paragraphs.append(' '.join(parts))
        book.chapter(number, paragraphs, 'svg' if kind == 'svg' else 'mathml')
    book.close()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    pictures(folder, 'png-formulas.epub', '00000000-0000-4000-8000-000000000001', 40, 'png')
    pictures(folder, 'svg-formulas.epub', '00000000-0000-4000-8000-000000000002', 20, 'svg')
    inline(folder, 'inline-svg.epub', '00000000-0000-4000-8000-000000000003', 20, 'svg')
    inline(folder, 'mathml.epub', '00000000-0000-4000-8000-000000000004', 30, 'mathml')


if __name__ == '__main__':
    main()
