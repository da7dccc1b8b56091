import { BACKEND_URL } from "./config";

let testOverride: string | undefined;

/** Base URL that every backend path is appended to. */
export function backendUrl(): string {
  return testOverride ?? BACKEND_URL;
}

/**
 * Tests only: points the request layer at another server (a test server on a free loopback port);
 * `undefined` restores the built-in URL. The shipped interface never calls this.
 */
export function overrideBackendUrlForTests(url: string | undefined): void {
  testOverride = url;
}
