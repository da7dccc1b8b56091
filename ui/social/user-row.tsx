/** A person in a follower or following list. */
import { Avatar, fullName, initialOf } from "./avatar";

export interface Person {
  firstName?: string | null;
  lastName?: string | null;
  userName?: string | null;
  avatarUrl?: string | null;
}

export function UserRow({ person }: { person: Person }) {
  const name = fullName(person.firstName, person.lastName);
  return (
    <li className="flex items-center gap-3 px-4 py-2.5">
      <Avatar url={person.avatarUrl} initial={initialOf(person.firstName)} className="size-10 text-sm" />
      <div className="min-w-0">
        <p className="truncate text-sm font-semibold text-white">{person.userName ? `@${person.userName}` : name}</p>
        {person.userName && person.firstName && <p className="truncate text-xs text-slate-400">{name}</p>}
      </div>
    </li>
  );
}
