import { request } from "./request";

/** The verbs the catalogue calls; each answers the parsed JSON answer. */
export const apiClient = {
  get: <T = unknown>(path: string): Promise<T> => request<T>("GET", path),
  post: <T = unknown>(path: string, body?: unknown, headers?: Readonly<Record<string, string>>): Promise<T> =>
    request<T>("POST", path, body, headers),
  patch: <T = unknown>(path: string, body?: unknown): Promise<T> => request<T>("PATCH", path, body),
  put: <T = unknown>(path: string, body?: unknown): Promise<T> => request<T>("PUT", path, body),
  // DELETE never carries a body.
  del: <T = unknown>(path: string): Promise<T> => request<T>("DELETE", path),
} as const;
