/** The variables a blast may hold, replaced per recipient by the backend, and the sample preview. */

export interface TemplateVariable {
  label: string;
  text: string;
  sample: string;
}

export const TEMPLATE_VARIABLES: readonly TemplateVariable[] = [
  { label: "First Name", text: "{first_name}", sample: "Alex" },
  { label: "Last Name", text: "{last_name}", sample: "Johnson" },
  { label: "Event Name", text: "{event_name}", sample: "Summer Party" },
  { label: "Event Date", text: "{event_date}", sample: "Mar 30, 2026" },
];

/** What one SMS may carry split into parts; the backend refuses longer texts. */
export const MESSAGE_LIMIT = 1600;

/** Whether the text holds one of the variables exactly (lower case, with its braces). */
export function hasVariable(message: string): boolean {
  return TEMPLATE_VARIABLES.some((variable) => message.includes(variable.text));
}

/** The text with every variable replaced by its sample value. */
export function samplePreview(message: string): string {
  return TEMPLATE_VARIABLES.reduce((text, variable) => text.replaceAll(variable.text, variable.sample), message);
}

/**
 * The text with a variable appended at its end, as a chip adds it; a variable that would take the
 * text past the limit is not added, as the backend would refuse the whole text.
 */
export function appendVariable(message: string, variable: TemplateVariable): string {
  const next = message + variable.text;
  return next.length > MESSAGE_LIMIT ? message : next;
}
