"""The stand-in's SyncML sync service ("/sync/001/Default.aspx").

Every account has its own library on the server side: locker items (books with their product
data), reading states, bookmarks and annotations. A new account starts with the demo library
(a handful of small EPUBs that demo_books() builds). Every change on the server side gets the
next number of the account's change counter. Each device of an account (named by the SyncHdr
Source of its messages) is a sync partner of its own: per device and store the service
remembers the anchor that the device sent as Next in its last clean exchange, how far the
device has been told (the counter at that exchange), which items the device holds, and the
device's row id of each item (from the device's Map and Sync commands).

Every exchange is logged per account and device: the device's alert code and the answer, the
items the device sent and the service's items it acknowledged (sync-exchanges, sync-sent and
sync-acks of standin.py), so a test can see an item sent twice or a device that is told to
slow-sync again and again.

One exchange:
  * no session cookie of a signed-in account: a reply whose SyncHdr and Alert statuses are 401;
  * a message that does not parse as SyncML: HTTP 400;
  * an Alert 200 whose Last differs from the stored anchor (an empty Last included): 508 for
    every Alert and nothing else done (the device must slow-sync);
  * an Alert 201: the device's store is taken as empty, and everything goes down as Adds;
  * otherwise the device's Map items and item commands are applied (states by delivery id and
    EAN; bookmarks and annotations added, replaced and deleted by their server ids, an Add
    answered 201 with the new item's server id; none is echoed back to the device it came
    from), and the store's changes since the device's last exchange go down. An Add whose
    device row id (its Source LocURI) the service already maps to a live item of the store is
    the same Add sent again: it is answered 418 (already exists) with that item's server id,
    and nothing is added.
The new anchors, maps and the device's changes are kept when the reply went out whole. When
it was cut short, nothing is kept, or, when the service had applied the message first (the
"applied" fault of standin.py), the device's changes and the device row ids of its Adds are
kept but its anchors and what it was told are not: the exchange did not end, so the device
comes again with the same anchor and the same changes, and the service sends its own again.

Server ids are "<kind>|<key>": the device's Map names the key (the second token), and the
delivery id is the key of locker items and states.
"""

import io
import json
import os
import threading
import time
import xml.etree.ElementTree as ET
import zipfile
from xml.sax.saxutils import escape, quoteattr

SYNC_PATH = "/sync/001/Default.aspx"

LOCKER = "uri://zur.ad.evov/store/digital_locker"
STATES = "uri://zur.ad.evov/store/locker_item_state"
BOOKMARKS = "uri://zur.ad.evov/store/bookmarks"
ANNOTATIONS = "uri://zur.ad.evov/store/annotations"
STORES = (LOCKER, STATES, BOOKMARKS, ANNOTATIONS)
KINDS = {LOCKER: "locker", STATES: "state", BOOKMARKS: "bookmark", ANNOTATIONS: "annotation"}
# Where each store's items live in an account's library.
COLLECTIONS = {LOCKER: "books", STATES: "books", BOOKMARKS: "bookmarks",
               ANNOTATIONS: "annotations"}

DEMO_BOOKS = [
    ("3001", "9781000000011", "The Quiet Harbour", "Ada", "Lindqvist"),
    ("3002", "9781000000028", "Seven Letters Home", "Tomas", "Berg"),
    ("3003", "9781000000035", "A Garden in Winter", "Marta", "Osei"),
    ("3004", "9781000000042", "Notes on Small Things", "Ines", "Calder"),
]


def demo_epub(title, author):
    """A small valid EPUB 2 book with two chapters."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        book.writestr("META-INF/container.xml",
                      '<?xml version="1.0"?><container version="1.0" '
                      'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
                      '<rootfile full-path="OEBPS/content.opf" '
                      'media-type="application/oebps-package+xml"/></rootfiles></container>',
                      zipfile.ZIP_DEFLATED)
        book.writestr("OEBPS/content.opf",
                      '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" '
                      'version="2.0" unique-identifier="id"><metadata '
                      'xmlns:dc="http://purl.org/dc/elements/1.1/">'
                      f'<dc:title>{escape(title)}</dc:title>'
                      f'<dc:creator>{escape(author)}</dc:creator>'
                      '<dc:identifier id="id">standin</dc:identifier><dc:language>en'
                      '</dc:language></metadata><manifest>'
                      '<item id="c1" href="chapter1.xhtml" media-type="application/xhtml+xml"/>'
                      '<item id="c2" href="chapter2.xhtml" media-type="application/xhtml+xml"/>'
                      '</manifest><spine><itemref idref="c1"/><itemref idref="c2"/></spine>'
                      '</package>', zipfile.ZIP_DEFLATED)
        for number in (1, 2):
            paragraphs = "".join(f"<p>Chapter {number}, paragraph {i}: a few quiet words "
                                 "about small things.</p>" for i in range(1, 30))
            book.writestr(f"OEBPS/chapter{number}.xhtml",
                          '<?xml version="1.0" encoding="utf-8"?><html '
                          'xmlns="http://www.w3.org/1999/xhtml"><head><title>'
                          f'{escape(title)}</title></head><body><h1>Chapter {number}</h1>'
                          f'{paragraphs}</body></html>', zipfile.ZIP_DEFLATED)
    return buffer.getvalue()


_demo_epubs = {}
_demo_lock = threading.Lock()


def demo_book_file(delid):
    """(EPUB bytes, EAN) of a demo delivery id, or None."""
    for book_delid, ean, title, first, last in DEMO_BOOKS:
        if book_delid == delid:
            with _demo_lock:
                if delid not in _demo_epubs:
                    _demo_epubs[delid] = demo_epub(title, f"{first} {last}")
                return _demo_epubs[delid], ean
    return None


def new_library(now):
    """The demo library of a new account: books with states, one bookmark, one annotation."""
    books = {}
    for index, (delid, ean, title, first, last) in enumerate(DEMO_BOOKS):
        books[delid] = {
            "v": 1, "ean": ean, "title": title, "first": first, "last": last,
            "date_added": now - 86400 * (index + 1), "order": f"ORD-{delid}",
            "offset": "OEBPS/chapter1.xhtml#point(/1/4/3:2)" if index == 0 else "",
            "last_updated": now - 3600 if index == 0 else 0, "rating": 0,
        }
    ean0 = DEMO_BOOKS[0][1]
    return {
        "counter": 1,
        "books": books,
        "bookmarks": {"1": {"v": 1, "ean": ean0, "start": "OEBPS/chapter2.xhtml#point(/1/4/5)",
                            "created": now - 7200, "modified": now - 7200}},
        "annotations": {"1": {"v": 1, "ean": ean0, "offset": "OEBPS/chapter1.xhtml#point(/1/4/2)",
                              "length": "24", "content": "A line worth keeping.",
                              "created": now - 5400, "modified": now - 5400}},
        "devices": {},
    }


def store_sync(library, device, store):
    """What the service remembers of one device's copy of a store."""
    stores = library.setdefault("devices", {}).setdefault(device, {})
    return stores.setdefault(store, {"anchor": None, "told": 0, "held": [], "map": {}})


class SyncService:
    """The service's data for every account, optionally kept in a JSON file."""

    def __init__(self, data_file=None):
        self.lock = threading.Lock()
        self.data_file = data_file
        self.accounts = {}
        self.fault = None  # "508", "noalert" or "alert401"
        self.fault_times = None  # exchanges the fault still applies to; None: no limit
        self.log = {}  # (email, device) -> [exchange record]
        if data_file and os.path.exists(data_file):
            with open(data_file, encoding="utf-8") as f:
                self.accounts = json.load(f)

    def library(self, email):
        """The account's library, made from the demo library on first use (lock held)."""
        if email not in self.accounts:
            self.accounts[email] = new_library(int(time.time()))
        return self.accounts[email]

    def save(self):
        if not self.data_file:
            return
        temporary = self.data_file + ".tmp"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(self.accounts, f)
        os.replace(temporary, self.data_file)

    # Commands of the stand-in's standard input -------------------------------------------

    def command(self, words):
        """Answer line of a "sync-..." command."""
        with self.lock:
            if words[0] == "sync-fault" and len(words) in (2, 3):
                if words[1] not in ("508", "noalert", "alert401", "none"):
                    return f"error unknown sync fault {words[1]!r}"
                times = None
                if len(words) == 3:
                    if not words[2].startswith("times=") or not words[2][6:].isdigit():
                        return f"error bad sync fault setting {words[2]!r}"
                    times = int(words[2][6:])
                self.fault = None if words[1] == "none" else words[1]
                self.fault_times = times
                return "ok"
            if words[0] in ("sync-exchanges", "sync-sent", "sync-acks") and len(words) == 3:
                log = self.log.get((words[1], words[2]), [])
                if words[0] == "sync-exchanges":
                    entries = [f"{e['alert']}>{e['status']}" for e in log]
                else:
                    field = "sent" if words[0] == "sync-sent" else "acks"
                    entries = [f"{n}:{item}" for n, e in enumerate(log, 1) for item in e[field]]
                return "ok " + " ".join(entries)
            if words[0] == "sync-list" and len(words) == 3 and words[2] in COLLECTIONS.values():
                live = {key: item for key, item in self.library(words[1])[words[2]].items()
                        if not item.get("deleted")}
                return "ok " + json.dumps(live, sort_keys=True, separators=(",", ":"))
            if words[0] == "sync-set-position" and len(words) in (3, 4):
                book = self.book_by_ean(self.library(words[1]), words[2])
                if book is None:
                    return "error no such book"
                library = self.library(words[1])
                book["offset"] = words[3] if len(words) == 4 else ""
                book["last_updated"] = int(time.time())
                self.touch(library, book, None)
                self.save()
                return "ok"
            if words[0] == "sync-get-position" and len(words) == 3:
                book = self.book_by_ean(self.library(words[1]), words[2])
                if book is None:
                    return "error no such book"
                return "ok " + book["offset"]
            if words[0] == "sync-remove-book" and len(words) == 3:
                library = self.library(words[1])
                book = self.book_by_ean(library, words[2])
                if book is None:
                    return "error no such book"
                book["deleted"] = True
                self.touch(library, book, None)
                self.save()
                return "ok"
            if words[0] == "sync-counts" and len(words) == 2:
                library = self.library(words[1])
                live = [len([i for i in library[c].values() if not i.get("deleted")])
                        for c in ("books", "bookmarks", "annotations")]
                return "ok books={} bookmarks={} annotations={}".format(*live)
        return f"error unknown command {words[0]!r}"

    @staticmethod
    def book_by_ean(library, ean):
        for book in library["books"].values():
            if book["ean"] == ean and not book.get("deleted"):
                return book
        return None

    @staticmethod
    def touch(library, item, device):
        library["counter"] += 1
        item["v"] = library["counter"]
        item["from"] = device

    # The exchange ------------------------------------------------------------------------

    def exchange(self, email, body, server_url):
        """(HTTP status, reply bytes, commit) for one message.

        commit(delivered) keeps its effects: all of them when the reply went out whole.
        """
        try:
            message = parse_message(body)
        except (ET.ParseError, ValueError):
            return 400, b"ill-formed SyncML message\n", lambda delivered=True: None
        reply = Reply(message, server_url)
        if email is None:
            reply.header_status = 401
            reply.alert_status = {store: 401 for store in message.alerts}
            return 200, reply.text(), lambda delivered=True: None
        device = message.device
        with self.lock:
            fault = self.fault
            if fault is not None and self.fault_times is not None:
                self.fault_times -= 1
                if self.fault_times <= 0:
                    self.fault, self.fault_times = None, None
            library = json.loads(json.dumps(self.library(email)))  # worked on as a copy
            before = json.loads(json.dumps(library.get("devices", {}).get(device, {})))
            record = self.record(email, message)
        if fault == "alert401":
            reply.alert_status = {store: 401 for store in message.alerts}
            record["status"] = 401
            return 200, reply.text(), lambda delivered=True: None
        stale = [store for store, alert in message.alerts.items()
                 if alert["code"] == "200" and (
                     alert["last"] is None or
                     alert["last"] != store_sync(library, device, store)["anchor"])]
        if fault == "508" or stale:
            reply.alert_status = {store: 508 for store in message.alerts}
            record["status"] = 508
            return 200, reply.text(), lambda delivered=True: None

        for store, alert in message.alerts.items():
            if alert["code"] == "201":
                state = store_sync(library, device, store)
                state["held"], state["map"], state["told"] = [], {}, 0
        for store, items in message.maps.items():
            store_sync(library, device, store)["map"].update(items)
        for store, commands in message.syncs.items():
            for command in commands:
                code, server_id = self.apply_device_change(library, store, command, device)
                reply.item_status.setdefault(store, []).append(
                    (command["cmd"], command["source"], server_id, code))
        for store in message.alerts:
            reply.syncs[store] = self.changes_for(library, store, device,
                                                      server_url[:-len(SYNC_PATH)])
        if fault == "noalert":
            reply.alert_status = {}
            record["status"] = 0
        else:
            reply.alert_status = {store: 200 for store in message.alerts}
            record["status"] = 200
        for store, alert in message.alerts.items():
            state = store_sync(library, device, store)
            state["anchor"] = alert["next"]
            state["told"] = library["counter"]

        def commit(delivered=True):
            if not delivered:
                for store, state in library["devices"][device].items():
                    kept = before.get(store, {"anchor": None, "told": 0, "held": []})
                    state.update(anchor=kept["anchor"], told=kept["told"], held=kept["held"])
            with self.lock:
                self.accounts[email] = library
                self.save()
        return 200, reply.text(), commit

    def record(self, email, message):
        """A new log entry for the exchange of `message` (lock held)."""
        codes = sorted({alert["code"] for alert in message.alerts.values()})
        sent = []
        for store, commands in message.syncs.items():
            for command in commands:
                data = command["data"]
                if store == STATES and data is not None:
                    name = data.get("DeliveryId", "")
                else:
                    name = command["target"] or "@" + command["source"]
                sent.append(f"{KINDS[store]}:{command['cmd']}:{name}")
        acks = [f"{cmd}:{ref}" for cmd, ref in message.statuses]
        acks += [f"Map:{KINDS[store]}|{key}" for store, items in message.maps.items()
                 for key in items]
        entry = {"alert": ",".join(codes), "status": None, "sent": sent, "acks": acks}
        self.log.setdefault((email, message.device), []).append(entry)
        return entry

    def apply_device_change(self, library, store, command, device):
        """(status code, server id) of one of the device's item commands; changes `library`."""
        if store == STATES:
            return self.apply_state_change(library, command, device), command["target"]
        if store == LOCKER:
            return 405, command["target"]  # the locker changes only at the store
        collection = library[COLLECTIONS[store]]
        kind = KINDS[store]
        held = store_sync(library, device, store)
        if command["cmd"] == "Add":
            known = [key for key, local in held["map"].items()
                     if command["source"] and local == command["source"]
                     and key in collection and not collection[key].get("deleted")]
            if known:
                held["held"] = sorted(set(held["held"]) | {known[0]})
                return 418, f"{kind}|{known[0]}"
            fields = item_fields(store, command["data"])
            if fields is None:
                return 400, ""
            key = str(library["counter"] + 1)
            collection[key] = fields
            self.touch(library, collection[key], device)
            held["held"] = sorted(set(held["held"]) | {key})
            held["map"][key] = command["source"]
            return 201, f"{kind}|{key}"
        server_id = command["target"]
        prefix, _, key = server_id.partition("|")
        item = collection.get(key) if prefix == kind else None
        if item is None or item.get("deleted"):
            # Already gone: a Delete has nothing left to do, a Replace has nothing to change.
            return (200 if command["cmd"] == "Delete" else 404), server_id
        if command["cmd"] == "Delete":
            item["deleted"] = True
            held["held"] = [k for k in held["held"] if k != key]
        else:
            fields = item_fields(store, command["data"])
            if fields is None:
                return 400, server_id
            item.update(fields)
        self.touch(library, item, device)
        return 200, server_id

    def apply_state_change(self, library, command, device):
        if command["cmd"] != "Replace":
            return 405
        data = command["data"]
        if data is None or data.tag != "LockerStateData":
            return 400
        delid, ean = data.get("DeliveryId", ""), data.get("Ean", "")
        book = library["books"].get(delid)
        if book is None or book.get("deleted") or book["ean"] != ean:
            return 404
        position = data.find("ReadingPosition")
        if position is not None:
            book["offset"] = position.get("Offset", "")
            book["last_updated"] = int(time.time())
        book["rating"] = int(data.get("Rating", "0") or 0)
        if command["source"]:
            store_sync(library, device, STATES)["map"][delid] = command["source"]
        self.touch(library, book, device)
        return 200

    def changes_for(self, library, store, device, base):
        """(command, server id, device id, payload) of every change the device has not seen.

        `base` is the address the device reached the service at; cover addresses start with it.
        """
        state = store_sync(library, device, store)
        held = set(state["held"])
        changes = []
        collection = library[COLLECTIONS[store]]
        for key, item in sorted(collection.items(), key=lambda entry: entry[1]["v"]):
            if item["v"] <= state["told"]:
                continue
            server_id = f"{KINDS[store]}|{key}"
            device_id = state["map"].get(key, "")
            if item.get("deleted"):
                if key in held:
                    changes.append(("Delete", server_id, device_id, ""))
                    held.discard(key)
                continue
            if key in held:
                if item.get("from") == device:
                    continue  # the device's own change: not echoed back
                if store == LOCKER:
                    continue  # the product data of a held book does not change here
                changes.append(("Replace", server_id, device_id, payload(store, key, item, base)))
            else:
                changes.append(("Add", server_id, "", payload(store, key, item, base)))
                held.add(key)
        state["held"] = sorted(held)
        return changes


def payload(store, key, item, base):
    if store == LOCKER:
        return locker_item(key, item, base)
    if store == STATES:
        return ('<LockerStateData DeliveryId={} Ean={} LastDownload="0" Rating="{}" '
                'DisplayStatus="1"><ReadingPosition Offset={} LastUpdated="{}"/>'
                '<LendingData Lendable="0" LendId="" State="None"/></LockerStateData>').format(
                    quoteattr(key), quoteattr(item["ean"]), int(item.get("rating", 0)),
                    quoteattr(item["offset"]), int(item["last_updated"]))
    if store == BOOKMARKS:
        return '<Bookmark Id={} Ean={} DateCreated="{}" DateModified="{}" StartAbs={} />'.format(
            quoteattr(f"bookmark|{key}"), quoteattr(item["ean"]), item["created"],
            item["modified"], quoteattr(item["start"]))
    return ('<AnnotationItem><Id>{}</Id><Created>{}</Created><Modified>{}</Modified>'
            '<ProductID>{}</ProductID><Position><AbsOffset>{}</AbsOffset><Length>{}</Length>'
            '</Position><Context><Prolog/><Epilog/></Context><Content>{}</Content>'
            '</AnnotationItem>').format(
                escape(f"annotation|{key}"), item["created"], item["modified"],
                escape(item["ean"]), escape(item["offset"]), escape(item["length"]),
                escape(item["content"]))


def item_fields(store, data):
    """The stored fields of a bookmark or annotation payload the device sent; None if unusable."""
    now = int(time.time())
    if store == BOOKMARKS and data is not None and data.tag == "Bookmark":
        return {"ean": data.get("Ean", ""), "start": data.get("StartAbs", ""),
                "created": int(data.get("DateCreated", "0") or 0) or now,
                "modified": int(data.get("DateModified", "0") or 0) or now}
    if store == ANNOTATIONS and data is not None and data.tag == "AnnotationItem":
        return {"ean": child_text(data, "ProductID"),
                "offset": child_text(data, "Position/AbsOffset"),
                "length": child_text(data, "Position/Length"),
                "content": child_text(data, "Content"),
                "created": int(child_text(data, "Created") or 0) or now,
                "modified": int(child_text(data, "Modified") or 0) or now}
    return None


def locker_item(delid, book, base):
    published = time.strftime("%m/%d/%Y", time.gmtime(book["date_added"] - 86400 * 365))
    product = ("<product><ean>{ean}</ean><titles><title>{title}</title></titles>"
               "<contributors><contributor><first>{first}</first><last>{last}</last>"
               "<job>Author</job></contributor></contributors>"
               "<images><image><url>{base}/covers/{ean}.png</url><alt_text>{title}</alt_text>"
               "<width>120</width><height>180</height><type>RESULTS_IMAGE</type></image>"
               "</images><format_code>EP</format_code><publisher>Stand-in Press</publisher>"
               "<published_date>{published}</published_date><is_free_product>N"
               "</is_free_product><synopsis>A short demo book.</synopsis>"
               "<file_size>4096</file_size></product>").format(
                   base=escape(base), ean=escape(book["ean"]), title=escape(book["title"]),
                   first=escape(book["first"]), last=escape(book["last"]), published=published)
    return ('<LockerItem Ean={} DateAdded="{}" OrderNumber={} IsSample="0" DeliveryId={} '
            'CategoryName="Book" DownloadStatus="0" WhiteLabelPartnerID="" '
            'PurchaseStatus="Purchased"><ProductData>{}</ProductData></LockerItem>').format(
                quoteattr(book["ean"]), book["date_added"], quoteattr(book["order"]),
                quoteattr(delid), product)


class Message:
    def __init__(self):
        self.session = ""
        self.device = ""
        self.alerts = {}  # store -> {"code", "last", "next", "local", "cmdid"}
        self.maps = {}    # store -> {key: device id}
        self.syncs = {}   # store -> [{"cmd", "source", "target", "data", "cmdid"}]
        self.sync_local = {}
        self.statuses = []  # (cmd, source ref) of the device's statuses for the service's items


def child_text(element, path):
    found = element.find(path)
    return (found.text or "") if found is not None else ""


def parse_message(body):
    root = ET.fromstring(body)
    if root.tag != "SyncML" or root.find("SyncHdr") is None or root.find("SyncBody") is None:
        raise ValueError("not a SyncML message")
    message = Message()
    header = root.find("SyncHdr")
    message.session = child_text(header, "SessionID")
    message.device = child_text(header, "Source/LocURI")
    for element in root.find("SyncBody"):
        if element.tag == "Status":
            cmd = child_text(element, "Cmd")
            if cmd in ("Add", "Replace", "Delete"):
                message.statuses.append((cmd, child_text(element, "SourceRef")))
        elif element.tag == "Alert":
            item = element.find("Item")
            if item is None:
                raise ValueError("Alert without Item")
            store = child_text(item, "Target/LocURI")
            if store not in STORES:
                raise ValueError("unknown store")
            message.alerts[store] = {
                "cmdid": child_text(element, "CmdID"), "code": child_text(element, "Data"),
                "last": child_text(item, "Meta/Anchor/Last") or None,
                "next": child_text(item, "Meta/Anchor/Next"),
                "local": child_text(item, "Source/LocURI")}
        elif element.tag == "Map":
            store = child_text(element, "Target/LocURI")
            if store not in STORES:
                raise ValueError("unknown store")
            items = message.maps.setdefault(store, {})
            for map_item in element.findall("MapItem"):
                items[child_text(map_item, "Target/LocURI")] = child_text(map_item,
                                                                          "Source/LocURI")
        elif element.tag == "Sync":
            store = child_text(element, "Target/LocURI")
            if store not in STORES:
                raise ValueError("unknown store")
            message.sync_local[store] = child_text(element, "Source/LocURI")
            commands = message.syncs.setdefault(store, [])
            for command in element:
                if command.tag not in ("Add", "Replace", "Delete"):
                    continue
                for item in command.findall("Item"):
                    data = item.find("Data")
                    content = list(data) if data is not None else []
                    commands.append({"cmd": command.tag, "cmdid": child_text(command, "CmdID"),
                                     "source": child_text(item, "Source/LocURI"),
                                     "target": child_text(item, "Target/LocURI"),
                                     "data": content[0] if content else None})
    if not message.alerts:
        raise ValueError("no Alert")
    return message


class Reply:
    """The reply: statuses in the order of the device's commands, then the server's Syncs."""

    def __init__(self, message, server_url):
        self.message = message
        self.server_url = server_url
        self.header_status = 200
        self.alert_status = {}
        self.item_status = {}
        self.syncs = {}
        self.cmdid = 0

    def next_id(self):
        self.cmdid += 1
        return self.cmdid

    def status(self, cmdref, cmd, target, source, code):
        return ("<Status><CmdID>{}</CmdID><MsgRef>1</MsgRef><CmdRef>{}</CmdRef><Cmd>{}</Cmd>"
                "<TargetRef>{}</TargetRef><SourceRef>{}</SourceRef><Data>{}</Data>"
                "</Status>").format(self.next_id(), escape(cmdref), cmd, escape(target),
                                    escape(source), code)

    def text(self):
        message = self.message
        parts = ['<?xml version="1.0" encoding="utf-8"?>\n<SyncML><SyncHdr><VerDTD>1.1</VerDTD>'
                 '<VerProto>SyncML/1.1</VerProto><SessionID>{}</SessionID><MsgID>1</MsgID>'
                 '<Target><LocURI>{}</LocURI></Target><Source><LocURI>{}</LocURI></Source>'
                 '</SyncHdr><SyncBody>'.format(escape(message.session), escape(message.device),
                                               escape(self.server_url))]
        parts.append(self.status("0", "SyncHdr", self.server_url, message.device,
                                 self.header_status))
        if self.header_status == 200 and self.alert_status and all(
                code == 200 for code in self.alert_status.values()):
            for store in message.maps:
                parts.append(self.status("0", "Map", store, "", 200))
        for store, alert in message.alerts.items():
            if store in self.alert_status:
                parts.append(self.status(alert["cmdid"], "Alert", store, alert["local"],
                                         self.alert_status[store]))
        for store, statuses in self.item_status.items():
            parts.append(self.status("0", "Sync", store, message.sync_local.get(store, ""), 200))
            for cmd, source, target, code in statuses:
                parts.append(self.status("0", cmd, target, source, code))
        for store, changes in self.syncs.items():
            if not changes:
                continue
            local = message.alerts[store]["local"]
            parts.append("<Sync><CmdID>{}</CmdID><Target><LocURI>{}</LocURI></Target><Source>"
                         "<LocURI>{}</LocURI></Source>".format(self.next_id(), escape(local),
                                                                store))
            for cmd, server_id, device_id, data in changes:
                parts.append("<{0}><CmdID>{1}</CmdID><Item><Source><LocURI>{2}</LocURI></Source>"
                             "{3}{4}</Item></{0}>".format(
                                 cmd, self.next_id(), escape(server_id),
                                 "<Target><LocURI>{}</LocURI></Target>".format(escape(device_id))
                                 if device_id else "",
                                 "<Data>{}</Data>".format(data) if data else ""))
            parts.append("</Sync>")
        parts.append("<Final/></SyncBody></SyncML>")
        return "".join(parts).encode("utf-8")
