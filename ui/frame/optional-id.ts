import type { BackendId } from "../backend/index";

/** An id a view may not have yet: no event selected, a profile not loaded. */
export type OptionalId = BackendId | null | undefined;

/** A query on an id waits (skipToken) until this holds. */
export const hasId = (id: OptionalId): id is BackendId => id !== null && id !== undefined && id !== "";
