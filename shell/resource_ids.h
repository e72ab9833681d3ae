#pragma once

// Ids of the program's texts, soft-key menu bars, menu commands and pictures in the two
// resource modules (resources/strings, resources/menubars, resources/images). The texts and
// pixels are the modules'; the program knows only these numbers.

#include "platform/base/win_types.h"

// Strings. 101 is in the program's own module; the rest in the language module.
inline constexpr UINT IDS_APP_TITLE = 101;
inline constexpr UINT IDS_DIALOG_TITLE = 2000;
inline constexpr UINT IDS_WELCOME_TEXT = 2008;
inline constexpr UINT IDS_WELCOME_CREATE_ACCOUNT = 2009;
inline constexpr UINT IDS_WELCOME_SIGN_IN = 2010;
inline constexpr UINT IDS_SIGNIN_FOOTER_TITLE = 2011;
inline constexpr UINT IDS_SIGNIN_EMAIL_LABEL = 2013;
inline constexpr UINT IDS_SIGNIN_PASSWORD_LABEL = 2014;
inline constexpr UINT IDS_URL_CREATE_ACCOUNT = 2015;
inline constexpr UINT IDS_URL_SIGNIN_FOOTER = 2016;
inline constexpr UINT IDS_NO_ACCOUNT_ITEM = 2017;
inline constexpr UINT IDS_SIGNIN_FAILED = 2018;
inline constexpr UINT IDS_STATUS_SIGNING_IN = 2019;
inline constexpr UINT IDS_STATUS_SYNCING = 2020;
inline constexpr UINT IDS_BY_AUTHOR = 2025;
inline constexpr UINT IDS_WELCOME_TITLE = 2080;
inline constexpr UINT IDS_SIGNIN_TITLE = 2081;
inline constexpr UINT IDS_SIGNIN_FORGOT = 2083;
inline constexpr UINT IDS_ABOUT_VERSION = 2084;
inline constexpr UINT IDS_DOWNLOADING = 2085;
inline constexpr UINT IDS_DETAILS_SYNOPSIS = 2086;
inline constexpr UINT IDS_DETAILS_LABELS = 2088;
inline constexpr UINT IDS_DELETE_BOOK_FILE = 2098;
inline constexpr UINT IDS_URL_STORE = 2100;
inline constexpr UINT IDS_CONFIRM_SIGN_OUT = 2101;
inline constexpr UINT IDS_URL_SIGNIN_BUTTON = 2102;
inline constexpr UINT IDS_SIGNIN_FOOTER_TEXT = 2103;
inline constexpr UINT IDS_SIGNIN_FOOTER_LINK = 2104;
inline constexpr UINT IDS_BOOK_MISSING = 2105;
inline constexpr UINT IDS_STATUS_DOWNLOADING_TITLE = 2107;
inline constexpr UINT IDS_PAGE_OF = 2108;
inline constexpr UINT IDS_ABOUT_LINK_TEXT = 2109;
inline constexpr UINT IDS_ABOUT_LINK = 2110;
inline constexpr UINT IDS_CONFIRM_DELETE = 2111;
inline constexpr UINT IDS_UP_TO_DATE = 2112;
inline constexpr UINT IDS_UPDATE_REQUIRED = 2113;
inline constexpr UINT IDS_NO_CONNECTION = 2115;
inline constexpr UINT IDS_ENTER_EMAIL = 2116;
inline constexpr UINT IDS_READER_LOADING = 2117;
inline constexpr UINT IDS_READER_OPEN_FAILED = 2118;
inline constexpr UINT IDS_STARTUP_SIGNIN_FAILED = 2121;
inline constexpr UINT IDS_URL_STORE_SIGNED_IN = 2122;
inline constexpr UINT IDS_SIGNIN_OK = 2123;
inline constexpr UINT IDS_READER_NO_BOOK = 2137;
// Texts of our own beyond the design's: a synchronisation that failed for another reason
// than the connection or the sign-in, and a sign-in whose login could not be kept.
inline constexpr UINT IDS_SYNC_FAILED = 2138;
// Ours: a synchronisation whose sign-in the service refused, and one the service failed (an
// HTTP error status), each told apart from a lost connection (2115).
inline constexpr UINT IDS_SYNC_SIGN_IN_REFUSED = 2150;
inline constexpr UINT IDS_SYNC_SERVICE_FAILED = 2151;
// A library that did not open as it should: damaged, read-only, held by another program, or
// neither to be opened nor made.
inline constexpr UINT IDS_LIBRARY_DAMAGED = 2141;
inline constexpr UINT IDS_LIBRARY_READ_ONLY = 2142;
inline constexpr UINT IDS_LIBRARY_LOCKED = 2143;
inline constexpr UINT IDS_LIBRARY_CANNOT_OPEN = 2144;
// A write that failed for want of space: a download, a setting, a synchronisation.
inline constexpr UINT IDS_NO_SPACE_LEFT = 2145;
// Formatted with the reason (LoginSaveResultText).
inline constexpr UINT IDS_LOGIN_NOT_KEPT = 2139;
// The settings items' labels: item i (0 to 14) has label IDS_SETTING_LABELS + i.
inline constexpr UINT IDS_SETTING_LABELS = 2026;
// Ours too: a book file that could not be deleted (being downloaded, or the disk refused).
inline constexpr UINT IDS_DELETE_FAILED = 2140;

// Soft-key menu bars.
inline constexpr UINT IDR_MENUBAR_WELCOME = 4001;
inline constexpr UINT IDR_MENUBAR_SIGNIN = 4002;
inline constexpr UINT IDR_MENUBAR_BACK = 4003;
inline constexpr UINT IDR_MENUBAR_ACCOUNT = 4004;
inline constexpr UINT IDR_MENUBAR_OPTIONS = 4006;
inline constexpr UINT IDR_MENUBAR_WEB = 4007;
inline constexpr UINT IDR_MENUBAR_READER = 4009;
inline constexpr UINT IDR_MENUBAR_LIBRARY = 4012;

// Menu commands.
inline constexpr UINT IDM_LIBRARY_IGNORED_FIRST = 5000;
inline constexpr UINT IDM_LIBRARY_IGNORED = 5003;
inline constexpr UINT IDM_CANCEL = 5004;
inline constexpr UINT IDM_BACK = 5005;
inline constexpr UINT IDM_SIGN_OUT = 5006;
inline constexpr UINT IDM_READER_SETTINGS = 5014;
inline constexpr UINT IDM_OPTIONS_DONE = 5015;
inline constexpr UINT IDM_OPEN_IN_BROWSER = 5016;
inline constexpr UINT IDM_SYNC_NOW = 5019;

// Dialog results and controls shared between a dialog and its caller.
inline constexpr UINT IDC_SIGNIN_OK = 2006;
inline constexpr UINT IDC_WELCOME_CREATE_ACCOUNT = 6000;
inline constexpr UINT IDC_WELCOME_SIGN_IN = 6001;

// The settings items, 9001 to 9015 from the top.
inline constexpr UINT IDC_SETTING_ACCOUNT = 9001;
inline constexpr UINT IDC_SETTING_FONT = 9002;
inline constexpr UINT IDC_SETTING_FONT_SIZE = 9003;
inline constexpr UINT IDC_SETTING_LINE_SPACING = 9004;
inline constexpr UINT IDC_SETTING_MARGINS = 9005;
inline constexpr UINT IDC_SETTING_JUSTIFICATION = 9006;
inline constexpr UINT IDC_SETTING_NIGHT_THEME = 9007;
inline constexpr UINT IDC_SETTING_DAY_THEME_NAME = 9008;
inline constexpr UINT IDC_SETTING_NIGHT_THEME_NAME = 9009;
inline constexpr UINT IDC_SETTING_ORIENTATION = 9010;
inline constexpr UINT IDC_SETTING_PAGE_TURN_GESTURE = 9011;
inline constexpr UINT IDC_SETTING_ANIMATE_PAGE_TURN = 9012;
inline constexpr UINT IDC_SETTING_ALWAYS_SHOW_STATUS_BAR = 9013;
inline constexpr UINT IDC_SETTING_WHEN_SELECTING_TEXT = 9014;
inline constexpr UINT IDC_SETTING_ABOUT = 9015;

// Pictures of the graphics module.
inline constexpr UINT IDB_LOGO = 3011;
inline constexpr UINT IDB_CHEVRON = 3025;
inline constexpr UINT IDB_DETAILS_IMAGE = 3039;
inline constexpr UINT IDB_SAMPLE_BADGE = 3040;
