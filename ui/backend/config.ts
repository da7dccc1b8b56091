// Replaced at build time from TAVELO_BACKEND_URL (see vite.config.ts); already validated and
// normalised there, with no trailing slash.
declare const __TAVELO_BACKEND_URL__: string;

/** Base URL of the backend service; request paths ("/api/...") are appended to it. */
export const BACKEND_URL: string = __TAVELO_BACKEND_URL__;

declare const __TAVELO_SITE_URL__: string;
declare const __TAVELO_SUPPORT_EMAIL__: string;

/** The public product site (TAVELO_SITE_URL), without a trailing slash: "/help" and "/@name" follow it. */
export const SITE_URL: string = __TAVELO_SITE_URL__;

/** Where "Contact Us" and problem reports are mailed (TAVELO_SUPPORT_EMAIL). */
export const SUPPORT_EMAIL: string = __TAVELO_SUPPORT_EMAIL__;
