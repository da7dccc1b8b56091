// Replaced at build time from TAVELO_BACKEND_URL (see vite.config.ts); already validated and
// normalised there, with no trailing slash.
declare const __TAVELO_BACKEND_URL__: string;

/** Base URL of the backend service; request paths ("/api/...") are appended to it. */
export const BACKEND_URL: string = __TAVELO_BACKEND_URL__;
