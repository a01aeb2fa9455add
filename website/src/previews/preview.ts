// What a photo's preview is to the page: the address of its picture, and the failure that
// says why it has none.

/** A photo's displayable picture, and its reduced copy for the card where there is one. */
export interface Preview {
  url: string;
  displayUrl: string | null;
}

/** A failure whose text, when empty, the loader shows as "Failed to decode". */
export class PreviewFailure extends Error {}
