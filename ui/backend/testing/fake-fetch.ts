/** A small stand-in for the network: records every request and answers through a handler. */
import { vi } from "vitest";
import { backendUrl } from "../base-url";

export interface RecordedRequest {
  method: string;
  url: string;
  /** The URL without the backend base URL: "/api/..." for backend calls. */
  path: string;
  /** Header names in lower case. */
  headers: Record<string, string>;
  /** The body as sent: a JSON text for backend calls, undefined when none was sent. */
  body: unknown;
  signal: AbortSignal | undefined;
}

export type FakeHandler = (request: RecordedRequest) => Response | Promise<Response>;

export function jsonAnswer(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

export function rawAnswer(status: number, text: string): Response {
  return new Response(text, { status });
}

/** The parsed JSON body of a recorded request, or undefined when it carried none. */
export function sentJson(request: RecordedRequest | undefined): unknown {
  return typeof request?.body === "string" ? JSON.parse(request.body) : request?.body;
}

function headerRecord(headers: HeadersInit | undefined): Record<string, string> {
  const record: Record<string, string> = {};
  new Headers(headers).forEach((value, name) => {
    record[name.toLowerCase()] = value;
  });
  return record;
}

/**
 * Replaces the global fetch for one test. Like a real transport, a request whose abort signal
 * fires before its answer arrives rejects with the signal's reason.
 */
export function installFakeFetch(handler: FakeHandler = () => jsonAnswer(200, {})): RecordedRequest[] {
  const requests: RecordedRequest[] = [];
  const base = backendUrl();
  const fake = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const url = input instanceof Request ? input.url : String(input);
    const recorded: RecordedRequest = {
      method: init.method ?? "GET",
      url,
      path: url.startsWith(base) ? url.slice(base.length) : url,
      headers: headerRecord(init.headers),
      body: init.body ?? undefined,
      signal: init.signal ?? undefined,
    };
    requests.push(recorded);
    const signal = init.signal;
    if (signal?.aborted) throw signal.reason;
    return new Promise<Response>((resolve, reject) => {
      // A real transport rejects with the signal's reason as it is, Error or not.
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
      signal?.addEventListener("abort", () => reject(signal.reason), { once: true });
      Promise.resolve()
        .then(() => handler(recorded))
        .then(resolve, reject);
    });
  };
  vi.stubGlobal("fetch", fake);
  return requests;
}

/** Answers by "METHOD /path" from a table; anything else is a 404 with a message. */
export function routes(table: Record<string, Response | (() => Response | Promise<Response>)>): FakeHandler {
  return (request) => {
    const entry = table[`${request.method} ${request.path}`];
    if (entry === undefined) return jsonAnswer(404, { message: `no route ${request.method} ${request.path}` });
    return typeof entry === "function" ? entry() : entry.clone();
  };
}
