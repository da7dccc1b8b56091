/**
 * The backend base URL is fixed at build time (TAVELO_BACKEND_URL) and shared with the shell's
 * update endpoint. Requests append paths such as "/api/auth/refresh" to it, so it is normalised
 * to carry no trailing slash, query or fragment.
 */
export const DEFAULT_BACKEND_URL = "http://127.0.0.1:8787";

export class BackendUrlError extends Error {
  override name = "BackendUrlError";

  constructor(message: string) {
    super(message);
    // A setting error, not a fault in the code: the build prints this line alone, without a stack.
    this.stack = `${this.name}: ${message}`;
  }
}

function isLoopbackHost(hostname: string): boolean {
  // WHATWG parsing already turned forms such as "127.1" or "0x7f.0.0.1" into dotted quads.
  return hostname === "localhost" || hostname === "[::1]" || /^127(\.\d{1,3}){3}$/.test(hostname);
}

/** Validates and normalises the build setting; an empty or missing value means the local default. */
export function resolveBackendUrl(raw: string | undefined): string {
  const text = raw?.trim() || DEFAULT_BACKEND_URL;
  const refuse = (why: string): never => {
    throw new BackendUrlError(`TAVELO_BACKEND_URL "${text}" is not usable: ${why}`);
  };

  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return refuse("it is not a valid absolute URL (expected e.g. https://api.example.com)");
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") {
    refuse(`the scheme must be https:// (or http:// on a loopback host), not ${url.protocol}//`);
  }
  if (url.protocol === "http:" && !isLoopbackHost(url.hostname)) {
    refuse("plain http:// is allowed only for loopback hosts (localhost, 127.x.x.x, [::1]); use https://");
  }
  if (url.username !== "" || url.password !== "") {
    // Credentials would be compiled into every copy of the interface.
    refuse("it must not carry a user name or password");
  }
  if (url.search !== "" || url.hash !== "" || text.includes("?") || text.includes("#")) {
    refuse("it must not carry a query or fragment, as request paths are appended to it");
  }
  return `${url.protocol}//${url.host}${url.pathname.replace(/\/+$/, "")}`;
}
