import { ApiError } from "./api-error";
import { backendUrl } from "./base-url";
import { nonEmptyText } from "./json-fields";
import { REQUEST_TIME_LIMIT_MS } from "./limits";
import { currentAccessToken, currentRefreshToken, setTokens } from "./session-tokens";
import { startTimeLimit } from "./time-limit";
import { refreshAccessToken } from "./token-refresh";

export type HttpMethod = "GET" | "POST" | "PATCH" | "PUT" | "DELETE";

// Sign-in, refresh and the session check answer 401 for bad credentials, not for an expired token.
const NO_REFRESH_PATH_PART = "/auth/";

/**
 * Sends one backend call and answers its parsed JSON. Renews the access token once on 401 and
 * repeats the call; adopts tokens from any answer that carries them. Fails with an ApiError for a
 * failure status, or with the transport's own error (abort after the time limit, parse error).
 * `extraHeaders` go out beside the standard ones (an Idempotency-Key, for instance).
 */
export async function request<T = unknown>(
  method: HttpMethod,
  path: string,
  body?: unknown,
  extraHeaders: Readonly<Record<string, string>> = {},
): Promise<T> {
  const url = backendUrl() + path;
  const limit = startTimeLimit(REQUEST_TIME_LIMIT_MS);
  let response: Response;
  try {
    const headers: Record<string, string> = { ...extraHeaders, "Content-Type": "application/json" };
    const accessToken = currentAccessToken();
    if (accessToken) headers["Authorization"] = bearer(accessToken);
    // Empty-valued bodies (none, false, 0, "") are not sent; the content type still is.
    const init: RequestInit = {
      method,
      headers,
      signal: limit.signal,
      ...(body ? { body: JSON.stringify(body) } : {}),
    };

    response = await fetch(url, init);
    if (response.status === 401 && !path.includes(NO_REFRESH_PATH_PART) && (await refreshAccessToken())) {
      // The same abort handle: the limit covers the refresh and this one retry too.
      headers["Authorization"] = bearer(currentAccessToken() ?? "");
      response = await fetch(url, init);
    }
  } finally {
    limit.stop();
  }

  if (!response.ok) throw await failureOf(response);
  const answer: unknown = await response.json();
  const issuedAccessToken = nonEmptyText(answer, "accessToken");
  if (issuedAccessToken !== undefined) {
    await setTokens(issuedAccessToken, nonEmptyText(answer, "refreshToken") ?? (currentRefreshToken() || ""));
  }
  return answer as T;
}

function bearer(token: string): string {
  return `Bearer ${token}`;
}

async function failureOf(response: Response): Promise<ApiError> {
  let payload: unknown = {};
  try {
    payload = await response.json();
  } catch {
    // An empty or non-JSON error body carries no message; the status speaks instead.
  }
  const message = nonEmptyText(payload, "message") ?? `Request failed: ${response.status}`;
  return new ApiError(message, response.status);
}
