/**
 * Records the backend hands out, limited to the fields that views read. Every field may be
 * missing or null: the backend is free to omit what it does not know.
 */

/** Backend identifiers arrive as numbers or texts; paths accept either. */
export type BackendId = string | number;

export interface MediaLink {
  url?: string | null;
}

export interface UserRecord {
  id?: BackendId;
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  email?: string | null;
  bio?: string | null;
  phoneNumber?: string | null;
  role?: string | null;
  isVerified?: boolean | null;
  avatar?: MediaLink | null;
}

/** An event as lists hand it out. */
export interface EventSummary {
  id?: BackendId;
  name?: string | null;
  startDate?: string | number | null;
  endDate?: string | number | null;
  location?: string | null;
  imageUrl?: string | null;
  flyer?: MediaLink | null;
  status?: string | null;
  attendeeCount?: number | null;
  maxCapacity?: number | null;
  /** "none", "pending" (awaiting the administrators' review), "approved" or "rejected". */
  reviewState?: string | null;
  /** The administrators' last decision, "approved" or "rejected"; a rejected event stays hidden until approved. */
  reviewDecision?: string | null;
}

/** Fields of an edit or creation form, sent as given. */
export type FieldRecord = Readonly<Record<string, unknown>>;
